// The distinct haplotypes of a SNP range, found by hashing: the coverage
// search asks for them for every candidate range of the chromosome-coverage
// partition, so their cost decides the running time of that partition.
#pragma once

#include <cstdint>
#include <span>

#include "run/allele_matrix.h"

namespace qm {

// The distinct row patterns of rows 0..m-1 over the columns first..last,
// exactly as Distinct_range gives them: patterns in order of first
// appearance, each represented by its lowest row, weights summed in row
// order. Each row is hashed once and compared in full only with the patterns
// of equal hash, so the cost grows with m x width instead of
// m x patterns x width. An empty range (first > last) gives one pattern.
// The caller ensures that rows 0..m-1 have cells up to last and weights.
DistinctHaplotypes Distinct_block(const RowMatrix& matrix, std::span<const float> weights,
                                  uint32_t m, uint32_t first, uint32_t last);

}  // namespace qm
