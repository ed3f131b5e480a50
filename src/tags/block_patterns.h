// The distinct haplotypes of a SNP range, found by hashing: the coverage
// search asks for them for every candidate range of the chromosome-coverage
// partition, so their cost decides the running time of that partition.
#pragma once

#include <cstdint>
#include <span>

#include "model/allele_matrix.h"
#include "model/distinct_haplotypes.h"
#include "model/row_cells.h"

namespace qm {

// The distinct row patterns of all rows over the columns first..last,
// exactly as Distinct_range gives them: patterns in order of first
// appearance, each represented by its lowest row, weights summed in row
// order. This is Distinct_range itself, so the cost grows with m x width
// instead of m x patterns x width. An empty range (first > last) gives one pattern.
// The caller ensures that last <= snpCount and that every row has a weight.
DistinctHaplotypes Distinct_block(const AlleleMatrix& matrix, std::span<const float> weights,
                                  uint32_t first, uint32_t last);

// The same patterns from a row-major copy of the matrix, for callers that ask
// for many ranges of one matrix: each row is hashed once over its packed
// words and compared in full only with the patterns of equal hash, so the
// cost grows with m x width / 32.
DistinctHaplotypes Distinct_block(const RowCells& cells, std::span<const float> weights,
                                  uint32_t first, uint32_t last);

}  // namespace qm
