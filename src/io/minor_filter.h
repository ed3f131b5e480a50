// The minor-allele-frequency filter: which SNPs take part in block
// partitioning and tag selection.
#pragma once

#include <cstdint>

#include "run/allele_matrix.h"
#include "run/console.h"

namespace qm {

// Fills entries 1..keptCount of kept (room for n + 1 entries) with the SNPs
// j = 1..n of the working matrix whose weighted frequency f of allele 1 among
// the observed alleles (codes 1 and 2) satisfies threshold < f < 1 - threshold.
// Returns false, with keptCount 0, after "wrong in Filter_MINOR!" when the
// total weight is below 0.0001.
bool Filter_MINOR(const RowMatrix& working, const RowWeights& weights, uint32_t m, uint32_t n,
                  float threshold, KeptSnps& kept, uint32_t& keptCount, Console& io);

}  // namespace qm
