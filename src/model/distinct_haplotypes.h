// Distinct row patterns of a matrix over a range or a list of SNP columns,
// with the summed weight of the rows that carry each.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/allele_matrix.h"

namespace qm {

// Distinct row patterns in order of first occurrence, each represented by the
// lowest row that carries it, with the float sum of the weights of its rows.
struct DistinctHaplotypes {
  std::vector<uint32_t> rows;   // representative row of each pattern
  std::vector<float> weights;   // summed weight of each pattern, added in row order
  uint32_t count() const { return static_cast<uint32_t>(rows.size()); }
};

// Patterns of all rows over the SNP columns first..last inclusive. An empty
// range (first > last) gives one pattern of all rows; no row gives none.
// weights holds one weight per row. Up to five columns with unit weights
// split the rows by code on the packed words, 32 rows a step, and count each
// pattern's rows by population counts; up to 32 columns pack each row's
// codes into one 64-bit key and number the keys through a table (one look-up
// a row); a wider range groups the rows column by column over the packed
// words (Pattern_ids). The last two take about rows x width steps.
DistinctHaplotypes Distinct_range(const AlleleMatrix& matrix, std::span<const float> weights,
                                  uint32_t first, uint32_t last);

// Patterns of all rows compared at the listed columns only.
DistinctHaplotypes Distinct_columns(const AlleleMatrix& matrix, std::span<const float> weights,
                                    std::span<const uint32_t> columns);

// The pattern of each listed row over the columns first..last, numbered in
// order of first appearance in the list: ids[i] is the pattern of rows[i],
// and count receives the number of patterns. Found by splitting the rows'
// groups one column at a time over the packed words, so the cost is about
// list length x width whatever the number of patterns. An empty range gives
// every row pattern 0.
std::vector<uint32_t> Pattern_ids(const AlleleMatrix& matrix, std::span<const uint32_t> rows,
                                  uint32_t first, uint32_t last, uint32_t& count);

// Cells coded missing (0) or unknown phase (3): what the fill-in stage has to mend.
uint64_t Count_missing(const AlleleMatrix& matrix);

}  // namespace qm
