#include "impute/window_fill.h"

#include "impute/window_candidates.h"
#include "impute/window_planes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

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

namespace {

// Called before the estimates of the run of columns first..end-1 are made;
// returns the first and last columns of read those estimates can reach.
using RunStart = std::function<std::pair<uint32_t, uint32_t>(uint32_t first, uint32_t end)>;

// True when some cell of the matrix is missing or unphased.
bool Any_cell_to_fill(const AlleleMatrix& cells) {
  for (uint32_t j = 1; j <= cells.snpCount(); ++j) {
    const std::array<uint32_t, 4> counts = cells.codeCounts(j);
    if (counts[kMissingAllele] + counts[kUnphasedAllele] != 0) return true;
  }
  return false;
}

// The fill-in's runs of columns: the estimates of a run are made from read
// side by side, then the draws follow one by one in the order of the cells,
// each taking the next value of the generator. A run is cut where its columns
// hold kCellsPerRun missing cells, as counted in runCounts (read itself, or
// the working matrix when its columns from the run on are still as read).
// The estimates count rows from planes of read: those of every column when
// runStart is empty, otherwise those of the columns runStart says a run with
// cells to fill can reach.
void Fill_runs(const AlleleMatrix& read, const AlleleMatrix& runCounts, AlleleMatrix& working,
               uint32_t width, StageObserver& observer, unsigned threads,
               const RunStart& runStart) {
  const uint32_t n = runCounts.snpCount();
  // A matrix without a cell to fill needs no planes.
  WindowPlanes planes =
      !runStart && Any_cell_to_fill(read) ? Make_window_planes(read) : WindowPlanes{};
  for (uint32_t first = 1; first <= n;) {
    uint32_t end = first;
    uint64_t cellCount = 0;
    while (end <= n && cellCount < kCellsPerRun) {
      const std::array<uint32_t, 4> counts = runCounts.codeCounts(end);
      cellCount += counts[kMissingAllele] + counts[kUnphasedAllele];
      ++end;
    }
    if (runStart) {
      const auto [reachFirst, reachLast] = runStart(first, end);
      if (cellCount != 0) planes = Make_window_planes(read, reachFirst, reachLast);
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
}

// False after the message when the width can not be used on n SNPs.
bool Window_fits(int32_t W, uint32_t n, StageObserver& observer) {
  // A negative width from the command line is refused like 0.
  if (W <= 0 || static_cast<int64_t>(W) > static_cast<int64_t>(n)) {
    observer.transcript("wrong window!\n", false);
    observer.pause();
    return false;
  }
  return true;
}

// The first column of row r's known cells (non-zero codes) that the left
// walk of Find_window from any column at or after `from` can reach: the
// width-th known cell before `from`, or column 1 when there are fewer.
uint32_t Left_reach(const AlleleMatrix& read, uint32_t r, uint32_t from, uint32_t width) {
  uint32_t found = 0;
  for (uint32_t column = from; column > 1;) {
    --column;
    if (read.cell(r, column) != kMissingAllele && ++found == width) return column;
  }
  return 1;
}

// The last column the right walk of Find_window from any column at or
// before `to` can reach in row r: the width-th known cell after `to`, or the
// last column when there are fewer.
uint32_t Right_reach(const AlleleMatrix& cells, uint32_t r, uint32_t to, uint32_t width) {
  const uint32_t n = cells.snpCount();
  uint32_t found = 0;
  for (uint32_t column = to + 1; column <= n; ++column) {
    if (cells.cell(r, column) != kMissingAllele && ++found == width) return column;
  }
  return n;
}

// Gives back to the system the whole pages of the window's storage that
// hold columns before `end` (1-based), never read again.
void Release_before(AlleleMatrix& window, uint32_t end) {
  const std::span<const std::byte> storage = window.reservedStorage();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t used = std::min(storage.size(), static_cast<size_t>(end - 1) *
                                                   window.wordsPerColumn() * sizeof(uint64_t));
  const uintptr_t start = reinterpret_cast<uintptr_t>(storage.data());
  const uintptr_t from = (start + page - 1) / page * page;
  const uintptr_t to = (start + used) / page * page;
  // Failure only leaves the pages held.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

bool Fill_window(const AlleleMatrix& read, AlleleMatrix& working, int32_t W,
                 StageObserver& observer, unsigned threads) {
  const uint32_t m = read.haplotypeCount();
  const uint32_t n = read.snpCount();
  if (!Window_fits(W, n, observer)) return false;
  if (working.haplotypeCount() != m || working.snpCount() != n) {
    observer.message("wrong in Fill_window!");
    return false;
  }
  Fill_runs(read, read, working, static_cast<uint32_t>(W), observer, threads, RunStart{});
  return true;
}

bool Fill_window_in_place(AlleleMatrix& working, int32_t W, StageObserver& observer,
                          unsigned threads) {
  const uint32_t m = working.haplotypeCount();
  const uint32_t n = working.snpCount();
  if (!Window_fits(W, n, observer)) return false;
  const uint32_t width = static_cast<uint32_t>(W);
  // The read cells as a matrix of the full shape whose storage is only
  // reserved: a column is copied in from the working matrix before any draw
  // changes it, and given back once no estimate can reach it. Columns outside
  // that window are never read.
  AlleleMatrix read(m, 0);
  read.reserveColumns(n);
  read.addUnwrittenColumns(n);
  uint32_t copiedTo = 0;    // columns 1..copiedTo are in the window (or given back)
  uint32_t releasedTo = 1;  // columns before it are given back
  Fill_runs(read, working, working, width, observer, threads, [&](uint32_t first, uint32_t end) {
    // The estimates of the run read the columns from the first reached by a
    // walk left from `first` to the last reached by a walk right from end - 1.
    uint32_t reachRight = end - 1;
    for (uint32_t r = 0; r < m; ++r) {
      reachRight = std::max(reachRight, Right_reach(working, r, end - 1, width));
    }
    for (uint32_t column = copiedTo + 1; column <= reachRight; ++column) {
      read.setColumnWords(column, working.columnWords(column));
    }
    copiedTo = std::max(copiedTo, reachRight);
    uint32_t reachLeft = first;
    for (uint32_t r = 0; r < m && reachLeft > releasedTo; ++r) {
      reachLeft = std::min(reachLeft, Left_reach(read, r, first, width));
    }
    if (reachLeft > releasedTo) {
      Release_before(read, reachLeft);
      releasedTo = reachLeft;
    }
    // No row's walk from the run reaches before releasedTo (the reach only
    // moves right as the runs do) nor past copiedTo.
    return std::pair<uint32_t, uint32_t>{releasedTo, copiedTo};
  });
  return true;
}

}  // namespace qm
