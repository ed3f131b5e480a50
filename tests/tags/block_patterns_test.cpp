#include <gtest/gtest.h>

#include <random>

#include "tag_fixtures.h"
#include "model/weights.h"
#include "tags/block_patterns.h"

namespace qm {
namespace {

TEST(BlockPatterns, SameAsTheLinearScanOnRandomRanges) {
  std::mt19937 random(31337);
  for (uint32_t trial = 0; trial < 200; ++trial) {
    // Widths beyond 32 SNPs put a range across packed words.
    const uint32_t width = 1 + random() % (trial % 2 == 0 ? 12 : 100);
    const uint32_t rowCount = 1 + random() % 60;
    // Few distinct codes per trial, so that patterns repeat; 0 and 3 are
    // pattern values like any other.
    const uint32_t codes = 2 + random() % 3;
    std::vector<std::string> texts;
    for (uint32_t r = 0; r < rowCount; ++r) {
      std::string text;
      for (uint32_t s = 0; s < width; ++s) text += static_cast<char>('0' + random() % codes);
      texts.push_back(text);
    }
    RowWeights weights(rowCount);
    for (float& w : weights) w = 0.1f * static_cast<float>(1 + random() % 20);
    const uint32_t first = 1 + random() % width;
    const uint32_t last = first + random() % (width - first + 1);
    // The rows of a trial are a leading part of the ones drawn.
    const uint32_t m = 1 + random() % rowCount;
    texts.resize(m);
    weights.resize(m);
    const AlleleMatrix matrix = Matrix_of(texts);
    const RowCells cells(matrix);
    for (auto [from, to] : {std::pair{first, last}, std::pair{last + 1, last}}) {
      const DistinctHaplotypes expected = Distinct_range(matrix, weights, from, to);
      const DistinctHaplotypes found = Distinct_block(matrix, weights, from, to);
      EXPECT_EQ(found.rows, expected.rows) << trial;
      EXPECT_EQ(found.weights, expected.weights) << trial;
      const DistinctHaplotypes byRows = Distinct_block(cells, weights, from, to);
      EXPECT_EQ(byRows.rows, expected.rows) << trial;
      EXPECT_EQ(byRows.weights, expected.weights) << trial;
    }
  }
}

}  // namespace
}  // namespace qm
