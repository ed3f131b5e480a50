// Row weights: one per haplotype row; every frequency of the program is a
// sum of them.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace qm {

using RowWeights = std::vector<float>;

// Largest row count whose unit weights every float sum adds exactly: each
// partial sum is an integer of at most 2^24, which a float holds.
inline constexpr uint32_t kExactUnitRows = uint32_t{1} << 24;

// Single-precision sum of values in index order, each partial sum rounded.
// Unit weights, the usual case, add up exactly to their count: that is
// checked with vector compares instead of adding one value after another.
inline float WeightSum(std::span<const float> values) {
  if (values.size() <= kExactUnitRows) {
    uint32_t differ = 0;
    for (float value : values) differ |= std::bit_cast<uint32_t>(value) ^ 0x3F800000u;
    if (differ == 0) return static_cast<float>(values.size());
  }
  float total = 0.0f;
  for (float value : values) total += value;
  return total;
}

// True when rows 0..m-1 all weigh exactly 1 and there are at most 2^24 of
// them. Then a float sum of the weights of any set of rows, in any order, is
// exactly the number of rows in it, so the sums of the defined row order are
// population counts of the packed words. The loop has no early exit, so that
// it runs as vector compares.
inline bool Unit_weights(const RowWeights& weights, uint32_t m) {
  if (m > kExactUnitRows || weights.size() < m) return false;
  // Bit patterns (1.0f has only one) differing from 1.0f's, gathered by OR,
  // which runs as vector operations.
  uint32_t differ = 0;
  for (uint32_t r = 0; r < m; ++r) differ |= std::bit_cast<uint32_t>(weights[r]) ^ 0x3F800000u;
  return differ == 0;
}

}  // namespace qm
