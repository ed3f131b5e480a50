#include "blocks/pair_ld.h"

#include <bit>
#include <cmath>

namespace qm {

namespace {

// Bits of a word that mark allele 2: code 2 is binary 10, so the high bit of
// the cell set and the low bit clear. Codes 0, 1 and 3 are not allele 2.
constexpr uint64_t kLowBits = 0x5555555555555555ull;

uint64_t Allele2_mask(uint64_t word) { return (word >> 1) & ~word & kLowBits; }

}  // namespace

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
  const AlleleMatrix& alleles = *source.alleles;
  const std::span<const float> weights = source.weights;
  const uint32_t rows = alleles.haplotypeCount();
  const std::span<const uint64_t> wordsA = alleles.columnWords(a);
  const std::span<const uint64_t> wordsB = alleles.columnWords(b);
  const uint32_t usedWords = (rows + kCellsPerWord - 1) / kCellsPerWord;
  std::array<float, 4> cells{0.0f, 0.0f, 0.0f, 0.0f};
  if (source.unitWeights) {
    // Counting: the sums of ones are the counts themselves. Bits past the last
    // row are 0 (allele 1 at both SNPs), so A1B1 is what the others leave.
    uint32_t a2b1 = 0, a1b2 = 0, a2b2 = 0;
    for (uint32_t w = 0; w < usedWords; ++w) {
      const uint64_t x = Allele2_mask(wordsA[w]);
      const uint64_t y = Allele2_mask(wordsB[w]);
      a2b2 += static_cast<uint32_t>(std::popcount(x & y));
      a2b1 += static_cast<uint32_t>(std::popcount(x & ~y));
      a1b2 += static_cast<uint32_t>(std::popcount(~x & y));
    }
    cells[0] = static_cast<float>(rows - a2b1 - a1b2 - a2b2);
    cells[1] = static_cast<float>(a1b2);
    cells[2] = static_cast<float>(a2b1);
    cells[3] = static_cast<float>(a2b2);
    return cells;
  }
  // General weights: each cell's float sum runs in row order.
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t cell = 2u * (alleles.cell(r, a) == kAllele2 ? 1u : 0u) +
                          (alleles.cell(r, b) == kAllele2 ? 1u : 0u);
    cells[cell] += weights[r];
  }
  return cells;
}

PairLd Pair_ld_from_cells(const std::array<float, 4>& cells, float total) {
  PairLd ld;
  if (total < 0.0001) return ld;
  std::array<float, 4> f{};
  for (int k = 0; k < 4; ++k) f[k] = cells[k] / total;

  // The steps of Count_D, one for one: D, each bound product and the ratio
  // are floats, so that the picture shows the values the blocks were cut by.
  const float d = f[0] * f[3] - f[1] * f[2];
  float dMax;
  if (d > 0) {
    const float left = (f[0] + f[1]) * (f[1] + f[3]);
    const float right = (f[0] + f[2]) * (f[2] + f[3]);
    dMax = left < right ? left : right;
  } else {
    const float left = (f[0] + f[1]) * (f[0] + f[2]);
    const float right = (f[1] + f[3]) * (f[2] + f[3]);
    dMax = left < right ? left : right;
  }
  if (dMax >= 0.0001) ld.dprime = std::fabs(d / dMax);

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
