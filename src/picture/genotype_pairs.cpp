#include "picture/genotype_pairs.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "infer/two_locus.h"

namespace qm {

PairLd Genotype_pair_ld(const AlleleMatrix& working, const RowWeights& weights, uint32_t a,
                        uint32_t b) {
  const uint32_t m = working.haplotypeCount();
  if (a < 1 || b < 1 || std::max(a, b) > working.snpCount() || m > weights.size()) return PairLd{};
  if (WeightSum(std::span<const float>(weights.data(), m)) < 0.0001) return PairLd{};
  std::array<float, 4> cells{};
  if (!Two_locus_cells(working, a, b, cells)) return PairLd{};
  // The frequencies are already shares: a total of 1 leaves them unchanged
  // (x / 1 is exact), so |D'| takes Count_D_geno's steps.
  return Pair_ld_from_cells(cells, 1.0f);
}

}  // namespace qm
