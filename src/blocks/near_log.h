// A natural logarithm that is cheap and whose distance from the library's is
// bounded, for the confidence-limit grid: it reads the limits off values close
// enough to the exact ones to prove they give the same limits, and computes
// the exact ones only when that proof fails.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace qm {

// Largest distance between Near_log(x) and std::log(x) over the positive
// normal doubles: the series below is cut at the fifth power of |u| <= 1/512,
// the table entries and std::log are each within an ulp of the true
// logarithm, and e x ln 2 is at most 745 (an ulp there is 1.1e-13).
inline constexpr double kNearLogError = 5e-13;

// The logarithm and the reciprocal of the midpoint c = 1 + (i + 0.5) / 256 of
// each of the 256 equal parts of [1, 2).
struct NearLogTable {
  std::array<double, 256> logMid{};
  std::array<double, 256> inverseMid{};
};

// The table, made once by the first caller.
const NearLogTable& Near_log_table();

// ln(x) for a positive normal double x (the caller ensures it): x = 2^e m
// with m in [1, 2) gives e ln 2 + ln c + ln(1 + u), u = m / c - 1, with c the
// midpoint of m's part of [1, 2) and ln(1 + u) its series to the fifth power.
inline double Near_log(const NearLogTable& table, double x) {
  constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;
  constexpr double kLn2 = 0.6931471805599453094;
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const int exponent = static_cast<int>(bits >> 52) - 1023;
  const uint32_t part = static_cast<uint32_t>((bits & kMantissa) >> 44);
  const double m = std::bit_cast<double>((bits & kMantissa) | 0x3FF0000000000000ull);
  const double u = m * table.inverseMid[part] - 1.0;
  const double series = u * (1.0 + u * (-0.5 + u * (1.0 / 3.0 + u * (-0.25 + u * 0.2))));
  return static_cast<double>(exponent) * kLn2 + (table.logMid[part] + series);
}

}  // namespace qm
