#include "base/random.h"

namespace qm {

namespace {
uint32_t g_state = 1;
}

int Next_rand15() {
  g_state = g_state * 1103515245u + 12345u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

uint32_t Uniform_choice(uint32_t k) {
  const double u = (Next_rand15() + 0.5) / 32768.0;
  return static_cast<uint32_t>(u * k);
}

void Skip_random(uint64_t draws) {
  // n steps of x -> a x + c (mod 2^32) are again such a map; it is built
  // from the maps of 1, 2, 4, ... steps.
  uint32_t stepA = 1103515245u;
  uint32_t stepC = 12345u;
  uint32_t a = 1;
  uint32_t c = 0;
  for (; draws != 0; draws >>= 1) {
    if ((draws & 1u) != 0) {
      a = stepA * a;
      c = stepA * c + stepC;
    }
    stepC = stepA * stepC + stepC;
    stepA = stepA * stepA;
  }
  g_state = a * g_state + c;
}

void Reset_random() { g_state = 1; }

}  // namespace qm
