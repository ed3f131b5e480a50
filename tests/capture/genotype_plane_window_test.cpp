// The genotype tables of a window of planes against those of the planes of
// every column, in the order a pair scan asks for them and with pairs
// farther apart than the window; and the window a scan within a distance
// needs, worked by hand.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "capture/genotype_plane_window.h"

namespace {

qm::AlleleMatrix Random_matrix(uint32_t rows, uint32_t columns, uint32_t seed) {
  std::mt19937 random(seed);
  qm::AlleleMatrix matrix(rows, columns);
  std::discrete_distribution<int> code({1, 4, 4, 2});
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 1; c <= columns; ++c) matrix.set(r, c, static_cast<uint8_t>(code(random)));
  }
  return matrix;
}

TEST(GenotypePlaneWindow, TablesAreThoseOfThePlanesOfEveryColumn) {
  for (uint32_t rows : {3u, 130u, 257u}) {
    const uint32_t columns = 40;
    const qm::AlleleMatrix matrix = Random_matrix(rows, columns, rows);
    const qm::GenotypePlanes all = qm::Make_genotype_planes(matrix, 1);
    qm::GenotypePlaneWindow window = qm::Make_plane_window(matrix, 6, qm::Next_plane_window_key());
    // A scan of the pairs five columns apart at most, then pairs farther
    // apart than the window (which widens it), then the scan once more.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t first = 1; first <= columns; ++first) {
      for (uint32_t last = first + 1; last <= std::min(columns, first + 5); ++last) pairs.emplace_back(first, last);
    }
    const size_t scan = pairs.size();
    pairs.emplace_back(1, 40);
    pairs.emplace_back(33, 2);
    pairs.emplace_back(7, 7);
    pairs.insert(pairs.end(), pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(scan));
    for (const auto& [a, b] : pairs) {
      ASSERT_EQ(qm::Window_genotype_table(window, a, b), qm::Genotype_table(all, a, b))
          << rows << " rows, columns " << a << " and " << b;
    }
    EXPECT_GE(window.capacity, 40u);
  }
}

TEST(GenotypePlaneWindow, WindowOfAScanWithinADistance) {
  // Positions in bases; a scan within 2 kb. Run 1: 1000, 1500, 2500, 3000,
  // 3100 (from 3100 back to 1500 is 1600 bases: four columns), run 2 starts
  // anew at 3200 with one column beside it.
  const std::vector<int64_t> positions{1000, 1500, 2500, 3000, 3100, 3200, 9000};
  const std::vector<uint32_t> runs{1, 1, 1, 1, 1, 2, 2};
  EXPECT_EQ(qm::Plink_pair_window(positions, runs, 2), 4u);
  // As one run, 3200 reaches back to 1500 as well: five columns.
  EXPECT_EQ(qm::Plink_pair_window(positions, {}, 2), 5u);
  // With no distance limit every column of the longest run.
  EXPECT_EQ(qm::Plink_pair_window(positions, runs, 0), 5u);
  EXPECT_EQ(qm::Plink_pair_window({}, {}, 2), 1u);
}

}  // namespace
