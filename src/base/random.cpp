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

void Reset_random() { g_state = 1; }

}  // namespace qm
