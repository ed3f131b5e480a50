// Natural logarithms of values that recur: the EM engine's pass adds the log
// of every subject's likelihood, and subjects with the same genotypes have the
// same likelihood, so most arguments were seen a moment before. A table keyed
// by the argument's bits returns the very value std::log gave for it.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qm {

class Log_memo {
 public:
  Log_memo() {
    // Every slot holds a true pair from the start: ln(1) = 0 exactly.
    for (Slot& slot : slots_) slot = Slot{std::bit_cast<uint64_t>(1.0), 0.0};
  }

  double operator()(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kShift)];
    if (slot.bits != bits) slot = Slot{bits, std::log(x)};
    return slot.value;
  }

 private:
  static constexpr unsigned kShift = 8;  // 256 slots: more than the kinds of subjects of most blocks
  struct Slot {
    uint64_t bits;
    double value;
  };
  std::array<Slot, size_t{1} << kShift> slots_;
};

}  // namespace qm
