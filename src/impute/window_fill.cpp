#include "impute/window_fill.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace qm {

namespace {

// The state of the fill-in generator for the whole run. It is never seeded
// from outside, so the same input and options fill the same alleles each run.
constexpr double kRandomStart = 5.0;
double windowRandomState = kRandomStart;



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

  for (size_t o = 0; o < windowCount; ++o) {
    const uint64_t total = s1[o] + s2[o];
    // The share is a single-precision quotient of the two counts; a window
    // without evidence says nothing and stands at one half.
    const float ratio =
        total == 0 ? 0.5f : static_cast<float>(s1[o]) / static_cast<float>(total);
    // The most decided window wins. Only a strictly larger distance from one
    // half replaces the estimate, so on a tie the earlier window stays. Both
    // distances are single-precision values.
    if (std::fabs(2.0f * ratio - 1.0f) > std::fabs(2.0f * p - 1.0f)) p = ratio;
  }
  return p;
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

bool Fill_window(const AlleleMatrix& read, AlleleMatrix& working, int32_t W, Console& io) {
  const uint32_t m = read.haplotypeCount();
  const uint32_t n = read.snpCount();
  // A negative width from the command line is refused like 0.
  if (W <= 0 || static_cast<int64_t>(W) > static_cast<int64_t>(n)) {
    io.out << "wrong window!\n";
    io.pause();
    return false;
  }
  if (working.haplotypeCount() != m || working.snpCount() != n) {
    io.err << "wrong in Fill_window!" << std::endl;
    return false;
  }
  const uint32_t width = static_cast<uint32_t>(W);

  std::vector<uint32_t> missingRows;
  std::vector<uint32_t> allele1Rows;
  std::vector<uint32_t> allele2Rows;
  for (uint32_t j = 1; j <= n; ++j) {
    missingRows.clear();
    allele1Rows.clear();
    allele2Rows.clear();
    for (uint32_t r = 0; r < m; ++r) {
      const uint8_t code = read.cell(r, j);
      if (code == kMissingAllele || code == kUnphasedAllele) missingRows.push_back(r);
      else if (code == kAllele1) allele1Rows.push_back(r);
      else if (code == kAllele2) allele2Rows.push_back(r);
    }
    if (missingRows.empty()) continue;

    // An unphased heterozygote carries 3 on both rows of its pair: the first
    // of them is drawn, and the next missing row, its partner, is given
    // without a draw the allele opposite to the one in the row just above it,
    // so the pair keeps one allele of each kind.
    bool hasPending = false;
    uint32_t pendingRow = 0;
    for (size_t index = 0; index < missingRows.size(); ++index) {
      const uint32_t r = missingRows[index];
      if (hasPending && r == pendingRow) {
        // The pending row comes after an earlier missing row, so r >= 1.
        working.set(r, j, working.cell(r - 1, j) == kAllele1 ? kAllele2 : kAllele1);
        hasPending = false;
        continue;
      }
      if (read.cell(r, j) == kUnphasedAllele && index + 1 < missingRows.size()) {
        hasPending = true;
        pendingRow = missingRows[index + 1];
      }

      const std::vector<uint32_t> neighbours = Find_window(read, r, j, width);
      uint32_t alleleWidth = width;
      // Too few known neighbours: this allele is estimated with windows as
      // wide as what it has. The narrower width is not carried on to later
      // alleles, which would otherwise all become coin flips after one row
      // without known neighbours.
      if (neighbours.size() < width) {
        io.out << "too large w for this haplotype!" << std::endl;
        alleleWidth = static_cast<uint32_t>(neighbours.size());
      }
      const float p =
          Window_probability(read, r, neighbours, alleleWidth, allele1Rows, allele2Rows);
      Draw_allele(working, r, j, p);
    }
  }
  return true;
}

}  // namespace qm
