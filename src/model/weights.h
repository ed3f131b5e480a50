// Row weights: one per haplotype row; every frequency of the program is a
// sum of them.
#pragma once

#include <span>
#include <vector>

namespace qm {

using RowWeights = std::vector<float>;

// Single-precision sum of values in index order, each partial sum rounded.
inline float WeightSum(std::span<const float> values) {
  float total = 0.0f;
  for (float value : values) total += value;
  return total;
}

}  // namespace qm
