// Lower bounds for the coverage search: how small the minority counts of k
// further SNPs can be, summed, when those SNPs tell a group of a rows apart.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

// The exact minimum, over every set of a distinct k-bit rows, of the sum over
// the k columns of min(ones, a - ones). Flipping a column so that its minority
// is the counted allele keeps the rows distinct, so the minimum is the sum of
// the a smallest Hamming weights among the 2^k vectors of k bits.
// Returns -1 when a > 2^k (k SNPs cannot tell that many rows apart), 0 for a = 0.
// A value above INT32_MAX is returned as INT32_MAX, which is still no larger
// than the true minimum.
int32_t Dyna_closed_form(uint32_t a, uint32_t k);

// The name of the table file that the table-writing tool writes the cells of
// k to: "dyna_table" followed by (k / 10) * 10 and ".txt".
std::string Dyna_table_name(uint32_t k);

// The least total minority count with which k further SNPs can tell a group of
// a rows apart, or -1 when they cannot (a > 2^k).
// k = 0 gives 0; a <= k gives a - 1; a = 2, k = 1 gives 1; every other cell
// is the closed form. The cells of 2 <= k <= 30 and a <= 31, which the search
// asks for most, are computed once in the process and kept; no file is read,
// so what lies in the current folder never changes a search.
int32_t Find_dynaF(uint32_t a, uint32_t k);

}  // namespace qm
