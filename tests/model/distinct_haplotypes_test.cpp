#include <gtest/gtest.h>

#include <random>

#include "model/block_list.h"
#include "model/distinct_haplotypes.h"
#include "model/weights.h"
#include "support/matrix_fixtures.h"

namespace qm {
namespace {

using qmtest::Matrix_of;

TEST(DistinctHaplotypes, PatternsInOrderOfFirstOccurrence) {
  const AlleleMatrix matrix = Matrix_of({"120", "121", "120", "221", "121"});
  const RowWeights weights(5, 1.0f);
  const DistinctHaplotypes all = Distinct_range(matrix, weights, 1, 3);
  EXPECT_EQ(all.rows, (std::vector<uint32_t>{0, 1, 3}));  // 120 is not absorbed into 121
  EXPECT_EQ(all.weights, (std::vector<float>{2.0f, 2.0f, 1.0f}));
  const DistinctHaplotypes firstTwo = Distinct_range(matrix, weights, 1, 2);
  EXPECT_EQ(firstTwo.rows, (std::vector<uint32_t>{0, 3}));
  const std::vector<uint32_t> columns = {3, 1};
  const DistinctHaplotypes listed = Distinct_columns(matrix, weights, columns);
  EXPECT_EQ(listed.rows, (std::vector<uint32_t>{0, 1, 3}));
}

TEST(DistinctHaplotypes, EmptyRangeOrColumnListIsOnePatternOfAllRows) {
  const AlleleMatrix matrix = Matrix_of({"1", "2", "1"});
  const RowWeights weights(3, 1.0f);
  const DistinctHaplotypes range = Distinct_range(matrix, weights, 2, 1);
  EXPECT_EQ(range.rows, (std::vector<uint32_t>{0}));
  EXPECT_EQ(range.weights, (std::vector<float>{3.0f}));
  const DistinctHaplotypes listed = Distinct_columns(matrix, weights, {});
  EXPECT_EQ(listed.weights, (std::vector<float>{3.0f}));
}

// Patterns by comparing each row with the patterns found before it, cell by
// cell: the plain reading of "distinct patterns in order of first occurrence,
// weights added in row order".
DistinctHaplotypes Linear_patterns(const AlleleMatrix& matrix, const RowWeights& weights,
                                   const std::vector<uint32_t>& columns) {
  DistinctHaplotypes patterns;
  for (uint32_t r = 0; r < matrix.haplotypeCount(); ++r) {
    uint32_t p = 0;
    while (p < patterns.count()) {
      bool same = true;
      for (const uint32_t c : columns) same = same && matrix.cell(r, c) == matrix.cell(patterns.rows[p], c);
      if (same) break;
      ++p;
    }
    if (p == patterns.count()) {
      patterns.rows.push_back(r);
      patterns.weights.push_back(weights[r]);
    } else {
      patterns.weights[p] += weights[r];
    }
  }
  return patterns;
}

// Ranges of every width from one column to past 32 (a pattern no longer fits
// one 64-bit key), row counts across packed-word ends, all four codes, unit
// weights and weights whose float sums depend on the order they are added in.
TEST(DistinctHaplotypes, SameAsComparingRowsOneByOne) {
  std::mt19937 random(2718);
  for (uint32_t trial = 0; trial < 400; ++trial) {
    const uint32_t snps = 1 + trial % 40;
    const uint32_t rows = 1 + random() % (trial % 7 == 0 ? 700 : 140);
    // Few codes in most trials, so that patterns repeat over wide ranges.
    const uint32_t codes = trial % 3 == 0 ? 4 : 2;
    std::vector<std::string> texts(rows);
    for (std::string& text : texts) {
      for (uint32_t s = 0; s < snps; ++s) {
        const uint32_t draw = random() % 16;
        text += static_cast<char>('0' + (draw < 12 ? 1 + draw % 2 : (draw - 12) % codes));
      }
    }
    RowWeights weights(rows);
    // Unit weights take the routes that count rows.
    for (float& w : weights) w = trial % 2 == 0 ? 1.0f : 0.1f * static_cast<float>(1 + random() % 30);
    const AlleleMatrix matrix = Matrix_of(texts);
    const uint32_t first = 1 + random() % snps;
    const uint32_t last = trial % 5 == 0 ? snps : first + random() % (snps - first + 1);
    std::vector<uint32_t> range;
    for (uint32_t c = first; c <= last; ++c) range.push_back(c);
    const DistinctHaplotypes expected = Linear_patterns(matrix, weights, range);
    const DistinctHaplotypes found = Distinct_range(matrix, weights, first, last);
    EXPECT_EQ(found.rows, expected.rows) << trial;
    EXPECT_EQ(found.weights, expected.weights) << trial;
    // A listed set of columns in any order, repeats allowed.
    std::vector<uint32_t> listed(1 + random() % (2 * snps));
    for (uint32_t& c : listed) c = 1 + random() % snps;
    const DistinctHaplotypes byList = Distinct_columns(matrix, weights, listed);
    const DistinctHaplotypes expectedList = Linear_patterns(matrix, weights, listed);
    EXPECT_EQ(byList.rows, expectedList.rows) << trial;
    EXPECT_EQ(byList.weights, expectedList.weights) << trial;
  }
}

TEST(DistinctHaplotypes, MissingCountTakesZerosAndUnknownPhase) {
  EXPECT_EQ(Count_missing(Matrix_of({"1203", "0000", "1212"})), 6u);
}

TEST(Weights, SumRoundsEachPartialSum) {
  const std::vector<float> values = {16777216.0f, 1.0f, 1.0f};
  EXPECT_EQ(WeightSum(values), 16777216.0f);
  // Unit weights: their count while every partial sum is exact; past 2^24
  // each further 1 is lost to rounding, as adding them one by one loses it
  // (the count itself would round to 16777220).
  EXPECT_EQ(WeightSum(std::vector<float>(1000, 1.0f)), 1000.0f);
  EXPECT_EQ(WeightSum(std::vector<float>(size_t{1} << 24, 1.0f)), 16777216.0f);
  EXPECT_EQ(WeightSum(std::vector<float>((size_t{1} << 24) + 3, 1.0f)), 16777216.0f);
  EXPECT_EQ(WeightSum(std::vector<float>{1.0f, 0.5f, 1.0f}), 2.5f);
  EXPECT_EQ(WeightSum(std::vector<float>{}), 0.0f);
}

TEST(BlockList, ALongListIsReleasedWithoutDeepRecursion) {
  BlockList list;
  for (uint32_t b = 1; b <= 1000000; ++b) Push_block(list, std::make_unique<BlockRecord>(b, b));
  EXPECT_EQ(list.blockCount, 1000000u);
}

}  // namespace
}  // namespace qm
