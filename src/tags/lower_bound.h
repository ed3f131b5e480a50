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

// The name of the table file that holds the cells of k: "dyna_table" followed
// by (k / 10) * 10 and ".txt".
std::string Dyna_table_name(uint32_t k);

// The least total minority count with which k further SNPs can tell a group of
// a rows apart, or -1 when they cannot (a > 2^k).
// k = 0 gives 0; a <= k gives a - 1; a = 2, k = 1 gives 1. Groups of more than
// 31 rows get the closed form. The other cells (2 <= k <= 30, a <= 31) come
// from the table files in the current working directory, loaded on first use
// and kept; a missing file, a short line or a field that is not a
// non-negative integer gives the closed form for that cell, without message.
int32_t Find_dynaF(uint32_t a, uint32_t k);

// Forgets the loaded tables, so that the next call reads the files of the
// current working directory again.
void Reset_dyna_tables();

}  // namespace qm
