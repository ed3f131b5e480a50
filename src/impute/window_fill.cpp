#include "impute/window_fill.h"

#include "impute/window_candidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

namespace qm {

namespace {

// The state of the fill-in generator for the whole run. It is never seeded
// from outside, so the same input and options fill the same alleles each run.
constexpr double kRandomStart = 5.0;
double windowRandomState = kRandomStart;

// Missing cells whose estimates are made together before their draws: the
// columns of a run are added until they hold at least this many.
constexpr uint64_t kCellsPerRun = 1u << 16;



}  // namespace

float Window_probability(const AlleleMatrix& read, uint32_t target,
                         const std::vector<uint32_t>& neighbours, uint32_t width,
                         const std::vector<uint32_t>& allele1Rows,
                         const std::vector<uint32_t>& allele2Rows) {
  float p = 0.5f;
  const size_t neighbourCount = neighbours.size();
  // A width of 0 leaves no window at all: the allele is a fair coin flip.
  if (width == 0 || width > neighbourCount) return p;
  const size_t windowCount = neighbourCount - width + 1;
  // The target's codes at the neighbour columns, looked up once.
  std::vector<uint8_t> targetCodes(neighbourCount);
  for (size_t i = 0; i < neighbourCount; ++i) targetCodes[i] = read.cell(target, neighbours[i]);

  // Matches added up per window start, for the rows of each allele. A row
  // counts in a window only when it contradicts the target at none of its
  // columns (a 0 in the row neither contradicts nor matches). Running counts
  // over the neighbour list give every window of one row in a single pass; the
  // sums are whole numbers, so the order of adding does not matter.
  std::vector<uint64_t> matchPrefix(neighbourCount + 1);
  std::vector<uint64_t> conflictPrefix(neighbourCount + 1);
  auto collect = [&](const std::vector<uint32_t>& rows, std::vector<uint64_t>& sums) {
    sums.assign(windowCount, 0);
    for (uint32_t x : rows) {
      for (size_t i = 0; i < neighbourCount; ++i) {
        const uint8_t code = read.cell(x, neighbours[i]);
        const uint8_t targetCode = targetCodes[i];
        matchPrefix[i + 1] =
            matchPrefix[i] + (code != kMissingAllele && code == targetCode ? 1 : 0);
        conflictPrefix[i + 1] =
            conflictPrefix[i] + (code != kMissingAllele && code != targetCode ? 1 : 0);
      }
      for (size_t o = 0; o < windowCount; ++o) {
        if (conflictPrefix[o + width] != conflictPrefix[o]) continue;
        sums[o] += matchPrefix[o + width] - matchPrefix[o];
      }
    }
  };
  std::vector<uint64_t> s1;
  std::vector<uint64_t> s2;
  collect(allele1Rows, s1);
  collect(allele2Rows, s2);

  return Most_decided_share(s1, s2);
}

double Next_random() {
  // Every value stays a whole number below 2^28, so the double arithmetic and
  // the remainders are exact.
  windowRandomState = std::fmod(2053.0 * std::fmod(windowRandomState, 65536.0) + 13849.0, 65536.0);
  return windowRandomState / 65536.0;
}

void Reset_next_random() { windowRandomState = kRandomStart; }

std::vector<uint32_t> Find_window(const AlleleMatrix& read, uint32_t r, uint32_t j, uint32_t W) {
  std::vector<uint32_t> neighbours;
  if (W == 0) return neighbours;
  const uint32_t n = read.snpCount();
  // Left side, nearest first, then turned round into ascending order.
  for (uint32_t column = j; column > 1 && neighbours.size() < W;) {
    --column;
    if (read.cell(r, column) != kMissingAllele) neighbours.push_back(column);
  }
  const size_t leftCount = neighbours.size();
  std::reverse(neighbours.begin(), neighbours.end());
  for (uint32_t column = j + 1; column <= n && neighbours.size() - leftCount < W; ++column) {
    if (read.cell(r, column) != kMissingAllele) neighbours.push_back(column);
  }
  return neighbours;
}

void Draw_allele(AlleleMatrix& working, uint32_t r, uint32_t j, float p) {
  // The draw is made in double precision against the single-precision p.
  working.set(r, j, Next_random() < static_cast<double>(p) ? kAllele1 : kAllele2);
}

bool Fill_window(const AlleleMatrix& read, AlleleMatrix& working, int32_t W,
                 StageObserver& observer, unsigned threads) {
  const uint32_t m = read.haplotypeCount();
  const uint32_t n = read.snpCount();
  // A negative width from the command line is refused like 0.
  if (W <= 0 || static_cast<int64_t>(W) > static_cast<int64_t>(n)) {
    observer.transcript("wrong window!\n", false);
    observer.pause();
    return false;
  }
  if (working.haplotypeCount() != m || working.snpCount() != n) {
    observer.message("wrong in Fill_window!");
    return false;
  }
  const uint32_t width = static_cast<uint32_t>(W);

  // The estimates read the read matrix only, so those of a run of columns
  // are made side by side first; the draws then follow one by one in the
  // order of the cells, each taking the next value of the generator.
  // The planes are made only when some cell is missing: a matrix without
  // any has nothing to fill.
  bool anyMissing = false;
  for (uint32_t j = 1; j <= n && !anyMissing; ++j) {
    const std::array<uint32_t, 4> counts = read.codeCounts(j);
    anyMissing = counts[kMissingAllele] + counts[kUnphasedAllele] != 0;
  }
  const WindowPlanes planes = anyMissing ? Make_window_planes(read) : WindowPlanes{};
  for (uint32_t first = 1; first <= n;) {
    uint32_t end = first;
    uint64_t cellCount = 0;
    while (end <= n && cellCount < kCellsPerRun) {
      const std::array<uint32_t, 4> counts = read.codeCounts(end);
      cellCount += counts[kMissingAllele] + counts[kUnphasedAllele];
      ++end;
    }
    for (const FillCell& cell : Fill_cells(read, planes, first, end, width, threads)) {
      const uint32_t r = cell.row;
      const uint32_t j = cell.column;
      if (cell.partner) {
        // The partner of an unphased heterozygote comes after an earlier
        // missing row, so r >= 1.
        working.set(r, j, working.cell(r - 1, j) == kAllele1 ? kAllele2 : kAllele1);
        continue;
      }
      if (cell.tooFewKnown) observer.transcript("too large w for this haplotype!\n", true);
      Draw_allele(working, r, j, cell.p);
    }
    first = end;
  }
  return true;
}

}  // namespace qm
