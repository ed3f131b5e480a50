// The read matrix as bit planes of 64 rows a word, one plane per code a cell
// may be compared on, so that the window fill-in's estimates count 64 rows
// with one operation where the packed cells give 32, and find the rows that
// do not contradict a target with one load in place of a decoding.
#pragma once

#include <cstdint>
#include <vector>

#include "model/allele_matrix.h"

namespace qm {

// For every column of a read matrix and every 64 rows, four words in a row:
// the rows missing there (code 0), then for c = 1, 2, 3 the rows holding 0
// or c (those that do not contradict a target of code c). Rows past the
// matrix's last are in none.
struct WindowPlanes {
  uint32_t wordCount = 0;        // words of 64 rows in a column
  uint32_t firstColumn = 1;      // the first column the planes hold
  std::vector<uint64_t> words;   // column j's are words[(j - firstColumn) * 4 * wordCount ...], four per row word
  // The four words of row word x of column j start at column(j) + 4 x.
  const uint64_t* column(uint32_t j) const {
    return words.data() + static_cast<size_t>(j - firstColumn) * 4u * wordCount;
  }
};

// The planes of the columns first..last of read (every column by default).
// Returns them (empty words for a matrix without rows or columns, or an
// empty range).
WindowPlanes Make_window_planes(const AlleleMatrix& read, uint32_t first = 1,
                                uint32_t last = UINT32_MAX);

// The same value as Window_probability (and Packed_window_probability) for
// the missing cell (target, column), with the rows of allele 1 and of allele
// 2 taken as those holding code 1 and code 2 in that column, counted 64 rows
// a word from the planes of read. Requires the target's code at every
// neighbour column to be non-zero (as Find_window gives them). More than
// 2 width neighbours (never from the fill-in) are counted from the packed
// cells instead.
float Plane_window_probability(const AlleleMatrix& read, const WindowPlanes& planes,
                               uint32_t target, uint32_t column,
                               const std::vector<uint32_t>& neighbours, uint32_t width);

}  // namespace qm
