// Window fill-in of missing alleles: every missing cell of a haplotype row is
// replaced by allele 1 or 2, drawn with a probability estimated from the rows
// that agree with it at the nearest known SNPs on either side.
#pragma once

#include <cstdint>
#include <vector>

#include "model/allele_matrix.h"
#include "base/stage_observer.h"

namespace qm {

// Fills every cell that is missing in the read matrix (code 0, or 3 for an allele of an unphased heterozygote) by
// writing 1 or 2 into the same cell of the working matrix; nothing else of the
// working matrix changes, and estimates are made from the read matrix only.
// W is the window width; a missing allele with fewer than W known neighbours
// in all ("too large w for this haplotype!" in the transcript) is estimated
// with windows as wide as the neighbours it has, and W holds again for the
// next one. Returns true when it ran. Returns false with nothing changed when
// W is 0 or negative or above the SNP count ("wrong window!" in the
// transcript, then a pause), and when the two matrices differ in shape (the
// message "wrong in Fill_window!").
// The estimates are made on up to `threads` threads; the draws, and so the
// filled alleles, are the same for any count.
bool Fill_window(const AlleleMatrix& read, AlleleMatrix& working, int32_t W,
                 StageObserver& observer, unsigned threads = 1);

// The same fill-in with the working matrix as read: the alleles are those
// Fill_window gives with a copy of the matrix as read, but only the columns
// the estimates of the present run of columns can still reach (from the W-th
// known cell before it in any row to the W-th after it) are held a second
// time. Returns false as Fill_window does for a width that does not fit.
bool Fill_window_in_place(AlleleMatrix& working, int32_t W, StageObserver& observer,
                          unsigned threads = 1);

// The known neighbours of the missing cell (r, j): up to W columns to the left
// and up to W to the right where row r of the read matrix holds a non-zero
// code, nearest first on each side. Returns the left ones in ascending order
// followed by the right ones in ascending order (0 to 2W columns; none when W
// is 0). Requires r < haplotypeCount and 1 <= j <= snpCount.
std::vector<uint32_t> Find_window(const AlleleMatrix& read, uint32_t r, uint32_t j, uint32_t W);

// The probability of allele 1 for the missing cell of row `target`, estimated
// from its known neighbour columns (as Find_window gives them). Every run of
// `width` consecutive neighbours is one window; in a window, a row of
// allele1Rows or allele2Rows that holds no non-zero code different from the
// target's adds the number of columns where it equals the target to s1 or s2,
// and the window's share is the float s1 / (s1 + s2), or 0.5 without evidence.
// Returns the share farthest from one half, the earliest on a tie; 0.5 when
// width is 0 (or wider than the neighbours) or no window is more decided.
float Window_probability(const AlleleMatrix& read, uint32_t target,
                         const std::vector<uint32_t>& neighbours, uint32_t width,
                         const std::vector<uint32_t>& allele1Rows,
                         const std::vector<uint32_t>& allele2Rows);

// Writes 1 into working cell (r, j) when the next value of Next_random lies
// below p, and 2 otherwise; p = 1 therefore always gives 1.
void Draw_allele(AlleleMatrix& working, uint32_t r, uint32_t j, float p);

// The fill-in's own run-wide generator, separate from the 15-bit one: a double
// state starting at 5.0, each call x = (2053 (x mod 65536) + 13849) mod 65536.
// Returns x / 65536, in [0, 1).
double Next_random();

// Puts the fill-in generator back to its starting state 5.0 (a new run in the
// same process, or a test).
void Reset_next_random();

}  // namespace qm
