// What the genotype counts of each column alone tell of the r-square bound
// of a pair (Two_locus_r2_bound): the pair's table is counted on the
// samples called at both columns, so each column's allele-2 frequency
// there lies within an interval set by its own counts and the other
// column's missing calls, and the bound is at most its largest value over
// the two intervals. A pair whose frequencies alone rule out a threshold is
// passed over without its table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "capture/capture_kernels.h"
#include "capture/genotype_two_locus.h"

namespace qm {

// The genotype counts of one column over all samples.
struct ColumnDoses {
  uint32_t called = 0;   // samples called at the column (0, 1 or 2 copies)
  uint32_t copies = 0;   // copies of allele 2 over those samples
};

// The counts of every column of planes (entry c - 1 for column c), made in
// pieces on threadCount threads. Always succeeds.
std::vector<ColumnDoses> Column_doses(const GenotypePlanes& planes, uint32_t threadCount);

// True when Two_locus_r2_bound of the table of a and b (columns of a
// planes of sampleCount samples) is below limit, proved from the columns'
// counts alone with a margin far above rounding; false when the counts
// cannot tell (the table may still fall short).
bool Frequencies_rule_out(const ColumnDoses& a, const ColumnDoses& b, uint32_t sampleCount,
                          double limit);

// A column's folded-frequency range against any column of its window: the
// range Frequencies_rule_out takes for a pair, with the other column's
// missing samples the most any column of the window has. It holds the
// range of any pair with a column of the window.
struct LooseRange {
  double low = 0.0;    // least folded frequency
  double high = 0.5;   // greatest folded frequency
  bool usable = false; // false when no sample need be left (nothing is ruled out)
};

// The loose range of every column (entry c - 1 for column c) of doses, of
// planes of sampleCount samples, over the columns windows[c - 1].first to
// .last (every column when windows is empty). Always succeeds.
std::vector<LooseRange> Loose_ranges(const std::vector<ColumnDoses>& doses, uint32_t sampleCount,
                                     std::span<const ColumnSpan> windows);

// True when the loose ranges of two columns, each in the other's window,
// rule the pair out at limit: then Frequencies_rule_out does too (the
// ranges it takes lie within these). False when they cannot tell.
bool Loose_rule_out(const LooseRange& a, const LooseRange& b, double limit);

}  // namespace qm
