#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "run/tag_evaluation.h"
#include "support/matrix_fixtures.h"

namespace qm {
namespace {

using qmtest::Matrix_of;

class TagEvaluation : public ::testing::Test {
 protected:
  std::istringstream in;
  std::ostringstream out, err;
  Console io{in, out, err};
};

TEST_F(TagEvaluation, FourHaplotypesTaggedByOneSnpLeaveLnTwo) {
  const AlleleMatrix matrix = Matrix_of({"11", "12", "21", "22"});
  const std::vector<uint32_t> tags = {1};
  const float result = Evaluate_tags(matrix, RowWeights(4, 1.0f), tags, io);
  EXPECT_NEAR(result, std::log(2.0), 1e-6);
  std::ostringstream printed;
  printed << result;
  EXPECT_EQ(printed.str(), "0.693147");
}

TEST_F(TagEvaluation, TagsThatTellEveryHaplotypeApartGiveZero) {
  const AlleleMatrix matrix = Matrix_of({"112", "122", "211", "112"});
  const std::vector<uint32_t> tags = {2, 1};
  EXPECT_EQ(Evaluate_tags(matrix, RowWeights(4, 1.0f), tags, io), 0.0f);
}

TEST_F(TagEvaluation, NoTagsLeaveTheWholeEntropy) {
  // Patterns of weight 2, 1, 1: entropy -(0.5 ln 0.5 + 2 * 0.25 ln 0.25) = 1.5 ln 2.
  const AlleleMatrix matrix = Matrix_of({"11", "11", "12", "02"});
  const float result = Evaluate_tags(matrix, RowWeights(4, 1.0f), {}, io);
  EXPECT_NEAR(result, 1.5 * std::log(2.0), 1e-6);
}

TEST_F(TagEvaluation, IdenticalRowsHaveNoEntropy) {
  const std::vector<float> weights = {4.0f};
  EXPECT_EQ(Count_Entr(weights, io), 0.0f);
  EXPECT_EQ(Evaluate_tags(Matrix_of({}), RowWeights(), {}, io), 0.0f);
}

TEST_F(TagEvaluation, TooSmallATotalIsReported) {
  const std::vector<float> weights = {0.00001f, 0.00001f};
  EXPECT_EQ(Count_Entr(weights, io), -1.0f);
  EXPECT_EQ(out.str(), "wrong in Count_Entr!\n");
}

}  // namespace
}  // namespace qm
