#include <gtest/gtest.h>

#include "run/allele_matrix.h"
#include "run/block_list.h"
#include "support/matrix_fixtures.h"

namespace qm {
namespace {

using qmtest::Matrix_of;

TEST(RowMatrix, DistinctPatternsInOrderOfFirstOccurrence) {
  const RowMatrix matrix = Matrix_of({"120", "121", "120", "221", "121"});
  const RowWeights weights(5, 1.0f);
  const DistinctHaplotypes all = Distinct_range(matrix, weights, 5, 1, 3);
  EXPECT_EQ(all.rows, (std::vector<uint32_t>{0, 1, 3}));  // 120 is not absorbed into 121
  EXPECT_EQ(all.weights, (std::vector<float>{2.0f, 2.0f, 1.0f}));
  const DistinctHaplotypes firstTwo = Distinct_range(matrix, weights, 5, 1, 2);
  EXPECT_EQ(firstTwo.rows, (std::vector<uint32_t>{0, 3}));
  const std::vector<uint32_t> columns = {3, 1};
  const DistinctHaplotypes listed = Distinct_columns(matrix, weights, 5, columns);
  EXPECT_EQ(listed.rows, (std::vector<uint32_t>{0, 1, 3}));
}

TEST(RowMatrix, EmptyRangeOrColumnListIsOnePatternOfAllRows) {
  const RowMatrix matrix = Matrix_of({"1", "2", "1"});
  const RowWeights weights(3, 1.0f);
  const DistinctHaplotypes range = Distinct_range(matrix, weights, 3, 2, 1);
  EXPECT_EQ(range.rows, (std::vector<uint32_t>{0}));
  EXPECT_EQ(range.weights, (std::vector<float>{3.0f}));
  const DistinctHaplotypes listed = Distinct_columns(matrix, weights, 3, {});
  EXPECT_EQ(listed.weights, (std::vector<float>{3.0f}));
}

TEST(RowMatrix, WorkingMatrixAndKeptColumnRebuild) {
  RowMatrix read = Matrix_of({"1212121", "2121212", "1111111"});
  read.rows[0][0] = 9;  // a run code, not copied
  RowMatrix working = Make_working_matrix(read, 3);
  ASSERT_EQ(working.rows.size(), 4u);
  EXPECT_EQ(working.rows[0][0], 0);
  EXPECT_EQ(working.rows[3].size(), 1u);
  runCode(working, kCriterionRow) = 2;
  runCode(working, kSearchRow) = 1;
  const KeptSnps kept = {0, 2, 5, 7};
  const RowMatrix rebuilt = Rebuild_kept_columns(working, 3, kept, 3);
  EXPECT_EQ(rebuilt.rows[0], (std::vector<int32_t>{0, 2, 1, 1}));
  EXPECT_EQ(rebuilt.rows[1], (std::vector<int32_t>{2, 1, 2, 2}));
  EXPECT_EQ(rebuilt.rows[2], (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(rebuilt.rows[3], (std::vector<int32_t>{0}));
}

TEST(RowMatrix, WeightSumRoundsEachPartialSum) {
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
