// The pair measures of the genotype route: |D'| and r-square of two SNPs of
// unphased genotype rows, from the two-locus haplotype frequencies that the
// EM engine estimates, with the float steps of Count_D_geno, so that the
// picture of a genotype run shows the |D'| its blocks were cut by.
#pragma once

#include <cstdint>

#include "blocks/pair_ld.h"
#include "model/allele_matrix.h"
#include "model/weights.h"

namespace qm {

// |D'| and r-square of columns a and b of the working matrix, whose rows 2i
// and 2i+1 hold the two alleles of subject i without phase (an odd last row
// is left out). |D'| equals Count_D_geno's value. Both measures are 0 when the
// columns do not fit the matrix, the row weights sum below 0.0001 or the
// engine fails (nothing is printed: the picture goes on).
PairLd Genotype_pair_ld(const AlleleMatrix& working, const RowWeights& weights, uint32_t a,
                        uint32_t b);

}  // namespace qm
