#include "blocks/pair_ld.h"

#include <cmath>

#include "blocks/ld_measures.h"
#include "model/dprime.h"

namespace qm {

HaplotypePairs Make_haplotype_pairs(const AlleleMatrix& alleles, std::span<const float> weights) {
  HaplotypePairs source;
  source.alleles = &alleles;
  if (weights.size() < alleles.haplotypeCount()) return source;
  source.weights = weights.first(alleles.haplotypeCount());
  // Below 2^24 every partial sum of ones is an exact float.
  source.unitWeights = source.weights.size() < (size_t{1} << 24);
  for (float w : source.weights) {
    source.total += w;
    if (w != 1.0f) source.unitWeights = false;
  }
  return source;
}

std::array<float, 4> Pair_cell_weights(const HaplotypePairs& source, uint32_t a, uint32_t b) {
  return Haplotype_cell_weights(*source.alleles, source.weights, source.unitWeights, a, b);
}

PairLd Pair_ld_from_cells(const std::array<float, 4>& cells, float total) {
  PairLd ld;
  if (total < 0.0001) return ld;
  std::array<float, 4> f{};
  for (int k = 0; k < 4; ++k) f[k] = cells[k] / total;

  // The steps of Count_D, one for one (the same function): D, each bound
  // product and the ratio are floats, so that the picture shows the values
  // the blocks were cut by.
  const DprimeSteps steps = Dprime_steps(f[0], f[1], f[2], f[3]);
  const float d = steps.d;
  ld.dprime = steps.dprime;

  // r-square from the same frequencies; a monomorphic SNP has no correlation.
  const float pA1 = f[0] + f[1];
  const float pA2 = f[2] + f[3];
  const float pB1 = f[0] + f[2];
  const float pB2 = f[1] + f[3];
  const float variance = pA1 * pA2 * pB1 * pB2;
  if (variance > 0.0f) {
    const float r2 = d * d / variance;
    // Rounding can lift a perfect correlation a hair above 1.
    ld.r2 = r2 < 1.0f ? r2 : 1.0f;
  }
  return ld;
}

PairLd Pair_ld(const HaplotypePairs& source, uint32_t a, uint32_t b) {
  if (source.alleles == nullptr || source.weights.empty()) return PairLd{};
  const uint32_t columns = source.alleles->snpCount();
  if (a < 1 || b < 1 || a > columns || b > columns) return PairLd{};
  return Pair_ld_from_cells(Pair_cell_weights(source, a, b), source.total);
}

}  // namespace qm
