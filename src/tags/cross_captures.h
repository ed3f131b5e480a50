// The SNPs of other blocks that each column captures alone within its
// window, worked out once a column and shared by the capture pass, the
// region-wide look and the blocks' shares, which all ask the same pairs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "capture/capture_kernels.h"
#include "capture/genotype_frequency_bound.h"
#include "capture/genotype_two_locus.h"
#include "tags/capture_rows.h"

namespace qm {

// The lists and what they are worked out from.
struct CrossCaptures {
  const CaptureRows* rows = nullptr;          // the rows' bits
  const GenotypePlanes* genotypes = nullptr;  // rows phased within blocks only: pairs through these genotypes
  std::vector<ColumnDoses> doses;             // genotype counts of each column (with genotypes)
  std::vector<LooseRange> loose;              // loose frequency range of each column (with genotypes)
  std::span<const ColumnSpan> windows;        // windows[c - 1]: the window of column c; empty: no pair
  std::span<const uint32_t> blockOf;          // blockOf[c]: block of column c (1-based columns)
  float threshold = 0.8f;                     // r square a SNP must reach
  std::vector<std::vector<uint32_t>> lists;   // lists[c]: the SNPs column c captures in other blocks, ascending
  std::vector<uint8_t> made;                  // made[c]: 1 once lists[c] is worked out
};

// An empty table over the columns of rows; nothing is worked out yet.
// rows, genotypes, windows and blockOf must outlive it. Always succeeds.
CrossCaptures Start_cross_captures(const CaptureRows& rows, const GenotypePlanes* genotypes,
                                   std::span<const ColumnSpan> windows,
                                   std::span<const uint32_t> blockOf, float threshold,
                                   uint32_t threadCount);

// The SNPs s of column c's window, in column order, whose block differs
// from c's and that c captures alone (Across_captures_counted): the list
// of table when it is made, otherwise worked out here.
std::vector<uint32_t> Cross_list(const CrossCaptures& table, uint32_t c);

// The list of column c, worked out and kept on first asking.
std::span<const uint32_t> Cross_of(CrossCaptures& table, uint32_t c);

// Works out the lists of every column in [1, columns] not yet made, in
// pieces on threadCount threads.
void Make_all_cross(CrossCaptures& table, uint32_t threadCount);

}  // namespace qm
