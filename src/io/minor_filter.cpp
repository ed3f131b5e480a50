#include "io/minor_filter.h"

#include <span>

namespace qm {

bool Filter_MINOR(const RowMatrix& working, const RowWeights& weights, uint32_t m, uint32_t n,
                  float threshold, KeptSnps& kept, uint32_t& keptCount, Console& io) {
  keptCount = 0;
  kept.assign(static_cast<size_t>(n) + 1, 0);
  const float total = WeightSum(std::span<const float>(weights.data(), m));
  if (total < 0.0001) {
    io.out << "wrong in Filter_MINOR!" << std::endl;
    return false;
  }
  // The upper bound is the single-precision value 1 - threshold, so that the
  // test is symmetric in the two alleles as stored.
  const float upper = 1.0f - threshold;
  for (uint32_t j = 1; j <= n; ++j) {
    float w1 = 0.0f;
    float w2 = 0.0f;
    for (uint32_t r = 0; r < m; ++r) {
      const int32_t code = working.rows[r][j];
      if (code == kAllele1) w1 += weights[r];
      else if (code == kAllele2) w2 += weights[r];
    }
    if (w1 + w2 == 0.0f) continue;  // no observed allele: no frequency, not kept
    const double f = static_cast<double>(w1) / (static_cast<double>(w1) + static_cast<double>(w2));
    if (f > threshold && f < upper) kept[++keptCount] = j;
  }
  return true;
}

}  // namespace qm
