// Pairwise linkage-disequilibrium measures of two SNPs of the packed haplotype
// matrix: |D'| with the single-precision steps of the block definitions, and
// r-square from the same two-locus frequencies. The LD picture and the pair
// table draw and list these values.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "model/allele_matrix.h"

namespace qm {

// The two measures of one SNP pair.
struct PairLd {
  float dprime = 0.0f;  // |D'| in 0..1
  float r2 = 0.0f;      // r-square in 0..1
};

// The haplotype rows that pair measures are taken from, with what is fixed
// for all pairs: the total weight and whether the weights are all 1.
struct HaplotypePairs {
  const AlleleMatrix* alleles = nullptr;  // haplotype rows by SNP columns
  std::span<const float> weights;         // one weight per row
  float total = 0.0f;                     // float sum of the weights in row order
  bool unitWeights = false;               // every weight 1 and fewer than 2^24 rows
};

// Summed row weights of the four two-locus haplotype cells of columns a and b
// (1-based), in the order A1B1, A1B2, A2B1, A2B2. A cell counts allele 2 when
// its code is 2; any other code (1, unphased 3, missing 0) counts as allele 1.
// Each cell's sum is the float sum of its rows' weights in row order; with
// unit weights the rows are counted word by word, which gives the same sums.
std::array<float, 4> Pair_cell_weights(const HaplotypePairs& source, uint32_t a, uint32_t b);

// |D'| and r-square from the four cell weights and their total (the float sum
// of all row weights in row order). |D'| takes exactly the float steps of the
// block definitions' Count_D: 0 when the total is below 0.0001 or the bound
// Dmax is below 0.0001. r-square = D^2 / (pA1 pA2 pB1 pB2) in float, 0 where
// a SNP is monomorphic (the product is 0), and at most 1.
PairLd Pair_ld_from_cells(const std::array<float, 4>& cells, float total);

// The pair source of the matrix and its row weights. Weights that do not
// cover every row give a source whose pairs all measure 0.
HaplotypePairs Make_haplotype_pairs(const AlleleMatrix& alleles, std::span<const float> weights);

// |D'| and r-square of columns a and b (1..snpCount) of the source's rows.
PairLd Pair_ld(const HaplotypePairs& source, uint32_t a, uint32_t b);

}  // namespace qm
