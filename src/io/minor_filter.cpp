#include "io/minor_filter.h"

#include <array>
#include <span>

namespace qm {

bool Filter_MINOR(const AlleleMatrix& matrix, const RowWeights& weights, float threshold,
                  const SnpRecords& snps, KeptSnps& kept, StageObserver& io,
                  std::span<const std::array<uint32_t, 4>> codeCounts) {
  kept = KeptSnps{};
  const uint32_t m = matrix.haplotypeCount();
  const float total = WeightSum(std::span<const float>(weights.data(), m));
  if (total < 0.0001) {
    io.transcript("wrong in Filter_MINOR!\n", true);
    return false;
  }
  // The upper bound is the single-precision value 1 - threshold, so that the
  // test is symmetric in the two alleles as stored.
  const float upper = 1.0f - threshold;
  // With unit weights each float sum is the count of its rows, which the
  // packed words give directly.
  const bool unit = Unit_weights(weights, m);
  for (uint32_t j = 1; j <= matrix.snpCount(); ++j) {
    float w1 = 0.0f;
    float w2 = 0.0f;
    if (unit) {
      const std::array<uint32_t, 4> counts =
          codeCounts.size() == matrix.snpCount() ? codeCounts[j - 1] : matrix.codeCounts(j);
      w1 = static_cast<float>(counts[kAllele1]);
      w2 = static_cast<float>(counts[kAllele2]);
    } else {
      const std::span<const uint64_t> words = matrix.columnWords(j);
      for (uint32_t r = 0; r < m; ++r) {
        const uint32_t code = (words[r / kCellsPerWord] >> (2u * (r % kCellsPerWord))) & 3u;
        if (code == kAllele1) w1 += weights[r];
        else if (code == kAllele2) w2 += weights[r];
      }
    }
    if (w1 + w2 == 0.0f) continue;  // no observed allele: no frequency, not kept
    const double f = static_cast<double>(w1) / (static_cast<double>(w1) + static_cast<double>(w2));
    if (f > threshold && f < upper) kept.inputNumbers.push_back(j);
  }
  // The records are copied once their count is known, so that their list is
  // not grown by doubling.
  kept.records.reserve(kept.inputNumbers.size());
  for (uint32_t j : kept.inputNumbers) {
    kept.records.push_back(j <= snps.size() ? snps[j - 1] : SnpRecord{});
  }
  return true;
}

}  // namespace qm
