#include <gtest/gtest.h>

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

TEST(DistinctHaplotypes, MissingCountTakesZerosAndUnknownPhase) {
  EXPECT_EQ(Count_missing(Matrix_of({"1203", "0000", "1212"})), 6u);
}

TEST(Weights, SumRoundsEachPartialSum) {
  const std::vector<float> values = {16777216.0f, 1.0f, 1.0f};
  EXPECT_EQ(WeightSum(values), 16777216.0f);
}

TEST(BlockList, ALongListIsReleasedWithoutDeepRecursion) {
  BlockList list;
  for (uint32_t b = 1; b <= 1000000; ++b) Push_block(list, std::make_unique<BlockRecord>(b, b));
  EXPECT_EQ(list.blockCount, 1000000u);
}

}  // namespace
}  // namespace qm
