// The estimates of the window fill-in worked out a packed word at a time and
// side by side: what each missing allele's draw needs is known before any
// draw is made, since the estimates read the read matrix only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "impute/window_planes.h"
#include "model/allele_matrix.h"

namespace qm {

// The share farthest from one half among the windows' shares s1 / (s1 + s2)
// (one pair of counts per window start, in window order), the earliest on a
// tie; 0.5 when no window is more decided or there is none.
float Most_decided_share(std::span<const uint64_t> s1, std::span<const uint64_t> s2);

// The same value as Window_probability for the missing cell (target, column),
// with the rows of allele 1 and of allele 2 taken as those holding code 1 and
// code 2 in that column of the read matrix. Counts 32 rows at once from the
// packed words: in a window, a row that contradicts the target nowhere
// matches it at every window column but those where it is missing, so its
// matches are the width less its missing cells there. Requires the target's
// code at every neighbour column to be non-zero (as Find_window gives them).
float Packed_window_probability(const AlleleMatrix& read, uint32_t target, uint32_t column,
                                const std::vector<uint32_t>& neighbours, uint32_t width);

// One missing cell of the read matrix as the fill-in will treat it.
struct FillCell {
  uint32_t row = 0;          // haplotype row of the cell
  uint32_t column = 0;       // column of the cell, 1..snpCount
  bool partner = false;      // the second row of an unphased pair: given the allele opposite to the row above, no draw
  bool tooFewKnown = false;  // fewer known neighbours than the window width: estimated with narrower windows
  float p = 0.5f;            // probability of allele 1 for the draw (cells that are drawn)
};

// The missing cells (code 0 or 3) of columns first..end-1 of the read matrix,
// column after column and row after row within a column, in the order the
// fill-in draws them, each with what its draw needs: the partner mark, and
// for the others the known-neighbour shortage and the probability of allele
// 1 for window width W (at least 1). The estimates are shared out among up
// to `threads` threads; they do not depend on the thread count.
std::vector<FillCell> Fill_cells(const AlleleMatrix& read, uint32_t first, uint32_t end, uint32_t W,
                                 unsigned threads);

// The same cells, estimated from the planes of read (Make_window_planes),
// made once for every run of columns of a fill-in.
std::vector<FillCell> Fill_cells(const AlleleMatrix& read, const WindowPlanes& planes,
                                 uint32_t first, uint32_t end, uint32_t W, unsigned threads);

}  // namespace qm
