#include "capture/genotype_frequency_bound.h"

#include <algorithm>
#include <bit>

#include "base/shared_pieces.h"

namespace qm {

namespace {

// The least and greatest minor-allele frequency (the allele-2 frequency
// folded to at most 0.5) a column can show on the samples called at it and
// at another column with othersMissing samples missing. Over those samples
// n = called - K and a2 = copies - S, K the samples called here and missing
// there (0 <= K <= kMost) and S their copies (0 <= S <= min(2K, copies));
// a2 / (2n) is least at K = kMost, S = min(2 kMost, copies) and greatest at
// K = kMost, S = 0 (copies <= 2 called). False when no sample need be left.
struct FoldedRange {
  double low = 0.0;    // least folded frequency
  double high = 0.5;   // greatest folded frequency
};
bool Folded_range(const ColumnDoses& column, uint32_t othersMissing, FoldedRange& range) {
  const uint32_t kMost = std::min(column.called, othersMissing);
  const uint32_t left = column.called - kMost;
  if (left == 0) return false;
  const uint32_t leastCopies = column.copies > 2 * kMost ? column.copies - 2 * kMost : 0;
  const double low = static_cast<double>(leastCopies) / (2.0 * left);
  const double high = std::min(1.0, static_cast<double>(column.copies) / (2.0 * left));
  if (low <= 0.5 && high >= 0.5) {
    range.low = std::min(low, 1.0 - high);
    range.high = 0.5;
  } else if (high < 0.5) {
    range.low = low;
    range.high = high;
  } else {
    range.low = 1.0 - high;
    range.high = 1.0 - low;
  }
  return true;
}

}  // namespace

QM_WITH_POPCNT
std::vector<ColumnDoses> Column_doses(const GenotypePlanes& planes, uint32_t threadCount) {
  std::vector<ColumnDoses> doses(planes.columnCount);
  constexpr uint32_t kColumnsPerPiece = 1024;
  Share_column_runs(planes.columnCount, kColumnsPerPiece, threadCount, [&](size_t, uint32_t first, uint32_t end) {
    for (uint32_t c = first; c < end; ++c) {
      const size_t at = static_cast<size_t>(c - 1) * planes.wordsPerColumn;
      uint64_t counts[3] = {0, 0, 0};
      for (int d = 0; d < 3; ++d) {
        const uint64_t* plane = planes.dosage[d].data() + at;
        for (uint32_t w = 0; w < planes.wordsPerColumn; ++w) {
          counts[d] += static_cast<uint64_t>(std::popcount(plane[w]));
        }
      }
      doses[c - 1].called = static_cast<uint32_t>(counts[0] + counts[1] + counts[2]);
      doses[c - 1].copies = static_cast<uint32_t>(counts[1] + 2 * counts[2]);
    }
  });
  return doses;
}

namespace {

// The rule of Frequencies_rule_out on two folded ranges.
bool Ranges_rule_out(const FoldedRange& x, const FoldedRange& y, double limit) {
  if (x.high >= y.low && y.high >= x.low) return false;
  const double smaller = x.high < y.low ? x.high : y.high;
  const double larger = x.high < y.low ? y.low : x.low;
  const double most = (smaller * (1.0 - larger)) / ((1.0 - smaller) * larger);
  // The relative rounding of either computation is below 1e-10 for fewer
  // than 10^6 samples (1 - p is at least 1 / (2 n)).
  return most < limit * (1.0 - 1e-8);
}

}  // namespace

bool Frequencies_rule_out(const ColumnDoses& a, const ColumnDoses& b, uint32_t sampleCount,
                          double limit) {
  // With x and y the two folded frequencies, the bound is
  // (x / (1 - x)) / (y / (1 - y)) for x <= y (its most D squared over the
  // variance), rising in the smaller and falling in the larger: over two
  // ranges apart it is greatest at their near ends, and 1 when they meet.
  FoldedRange x, y;
  if (!Folded_range(a, sampleCount - b.called, x) || !Folded_range(b, sampleCount - a.called, y)) {
    return false;
  }
  return Ranges_rule_out(x, y, limit);
}

std::vector<LooseRange> Loose_ranges(const std::vector<ColumnDoses>& doses, uint32_t sampleCount,
                                     std::span<const ColumnSpan> windows) {
  uint32_t allMissing = 0;
  for (const ColumnDoses& column : doses) allMissing = std::max(allMissing, sampleCount - column.called);
  std::vector<LooseRange> ranges(doses.size());
  for (size_t c = 0; c < doses.size(); ++c) {
    uint32_t mostMissing = allMissing;
    if (!windows.empty()) {
      mostMissing = 0;
      for (uint32_t s = windows[c].first; s <= windows[c].last; ++s) {
        mostMissing = std::max(mostMissing, sampleCount - doses[s - 1].called);
      }
    }
    FoldedRange range;
    ranges[c].usable = Folded_range(doses[c], mostMissing, range);
    ranges[c].low = range.low;
    ranges[c].high = range.high;
  }
  return ranges;
}

bool Loose_rule_out(const LooseRange& a, const LooseRange& b, double limit) {
  // The unfolded range of Folded_range only widens as more samples may be
  // left (its low end falls and its high end rises with K, as copies <= 2
  // called), folding keeps that order, and rounding is monotone, so each
  // computed loose range holds the computed range of any pair. Ranges
  // apart here are apart there, with near ends no closer, and the computed
  // bound (each step monotone in the near ends: rising in the smaller,
  // falling in the larger) no larger: a pair ruled out here is ruled out
  // there, with the same limit. A column with no sample to leave here may
  // still have some there, so nothing is ruled out by it.
  if (!a.usable || !b.usable) return false;
  return Ranges_rule_out(FoldedRange{a.low, a.high}, FoldedRange{b.low, b.high}, limit);
}

}  // namespace qm
