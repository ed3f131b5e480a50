#include "tags/cross_captures.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tags/capture_pass.h"

namespace qm {
namespace {

// A random matrix of samples with missing calls, each column a noisy copy
// of the one before or a fresh one, cut into blocks of one to five columns
// with windows of four columns on each side: every column's list, asked one
// at a time or made at once on one thread or three, is the columns of its
// window in another block that Across_captures_counted says it captures,
// in column order, through the genotypes and through the rows; and some
// pairs are captured and some ruled out, so the test shows something.
TEST(CrossCaptures, ListsAreTheWindowsPairsThatCaptureAcrossBlocks) {
  std::mt19937 generator(41);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const uint32_t samples = 120, columns = 60;
  AlleleMatrix matrix(2 * samples, columns);
  for (uint32_t c = 1; c <= columns; ++c) {
    const bool fresh = c == 1 || unit(generator) < 0.3;
    const double p = 0.05 + 0.9 * unit(generator);
    for (uint32_t r = 0; r < 2 * samples; ++r) {
      uint8_t code = unit(generator) < p ? 2 : 1;
      if (!fresh && unit(generator) < 0.95 && matrix.cell(r, c - 1) != 0) code = matrix.cell(r, c - 1);
      matrix.set(r, c, unit(generator) < 0.03 ? 0 : code);
    }
  }
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  const GenotypePlanes genotypes = Make_genotype_planes(matrix, 1);
  std::vector<uint32_t> blockOf(columns + 1, 0);
  for (uint32_t c = 1, b = 0; c <= columns; ++b) {
    const uint32_t size = 1 + generator() % 5;
    for (uint32_t k = 0; k < size && c <= columns; ++k, ++c) blockOf[c] = b;
  }
  std::vector<ColumnSpan> windows(columns);
  for (uint32_t c = 1; c <= columns; ++c) windows[c - 1] = {c > 4 ? c - 4 : 1, std::min(c + 4, columns)};
  for (const GenotypePlanes* through : {&genotypes, static_cast<const GenotypePlanes*>(nullptr)}) {
    const std::vector<ColumnDoses> doses =
        through != nullptr ? Column_doses(*through, 1) : std::vector<ColumnDoses>{};
    CrossCaptures asked = Start_cross_captures(rows, through, windows, blockOf, 0.5f, 1);
    CrossCaptures one = Start_cross_captures(rows, through, windows, blockOf, 0.5f, 1);
    CrossCaptures three = Start_cross_captures(rows, through, windows, blockOf, 0.5f, 3);
    Make_all_cross(one, 1);
    Make_all_cross(three, 3);
    uint64_t captured = 0, passed = 0;
    for (uint32_t c = 1; c <= columns; ++c) {
      std::vector<uint32_t> expected;
      for (uint32_t s = windows[c - 1].first; s <= windows[c - 1].last; ++s) {
        if (blockOf[s] == blockOf[c]) continue;
        if (Across_captures_counted(rows, through, doses, c, s, 0.5f)) {
          expected.push_back(s);
        } else {
          ++passed;
        }
      }
      captured += expected.size();
      const std::span<const uint32_t> got = Cross_of(asked, c);
      EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end()), expected) << c;
      EXPECT_EQ(one.lists[c], expected) << c;
      EXPECT_EQ(three.lists[c], expected) << c;
      EXPECT_EQ(Cross_list(asked, c), expected) << c;
    }
    EXPECT_GT(captured, 10u);
    EXPECT_GT(passed, 10u);
  }
}

}  // namespace
}  // namespace qm
