// Within-block phasing of unphased genotype rows and the random choice of one
// best assignment per subject.
#include "infer/block_estimation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"
#include "support/matrix_fixtures.h"

namespace {

using qmtest::Matrix_of;
using qmtest::Rows_of;
using qmtest::ConsoleCapture;

TEST(HapEstimateInBlock, PhasesOnlyTheBlockColumnsByTheCommonHaplotypes) {
  // Block = columns 2..3. Subjects 1 and 2 are 11 and 22 homozygous, subject
  // 3 is 1/2 at both SNPs, subject 4 is 1/1 then 1/2. Columns 1 and 4 carry
  // values that must not move.
  qm::AlleleMatrix working =
      Matrix_of({"3110", "0112", "1220", "2221", "3120", "0211", "1110", "2121"});
  qm::Reset_random();
  ConsoleCapture run;
  ASSERT_TRUE(qm::hap_estimate_in_block(2, 3, working, run.io));
  // Subject 3 takes 11/22: those haplotypes are far more frequent than 12/21.
  EXPECT_EQ(Rows_of(working), (std::vector<std::string>{"3110", "0112", "1220", "2221", "3110",
                                                       "0221", "1110", "2121"}));
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.err.str(), "");
  // One draw per subject: the fifth value of the generator comes next.
  EXPECT_EQ(qm::Next_rand15(), 31051);
}

TEST(HapEstimateInBlock, EquallyLikelyPhasingsAreDrawn) {
  // One subject 1/2 at both SNPs: 12/21 and 11/22 keep weight 0.5 each. The
  // first draw 16838 gives floor(0.514 x 2) = 1, the second draw 5758 gives 0.
  qm::Reset_random();
  const std::vector<std::vector<std::string>> expected = {{"11", "22"}, {"12", "21"}};
  for (const auto& rows : expected) {
    qm::AlleleMatrix working = Matrix_of({"12", "21"});
    ConsoleCapture run;
    ASSERT_TRUE(qm::hap_estimate_in_block(1, 2, working, run.io));
    EXPECT_EQ(Rows_of(working), rows);
  }
}

TEST(HapEstimateInBlock, OneSnpBlockKeepsRowsAsTheyWere) {
  qm::AlleleMatrix working = Matrix_of({"21", "12", "11", "11"});
  ConsoleCapture run;
  ASSERT_TRUE(qm::hap_estimate_in_block(1, 1, working, run.io));
  EXPECT_EQ(Rows_of(working), (std::vector<std::string>{"21", "12", "11", "11"}));
}

TEST(HapEstimateInBlock, FailuresLeaveTheMatrixUnchanged) {
  struct Case {
    uint32_t first;
    uint32_t last;
    uint32_t m;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {1, 2, 3, "\nwrong in hap_estimate_in_block!\n", ""},  // odd m: 2 choices for 3 rows
      {0, 2, 4, "", "wrong in hap_estimate_in_block!\n"},    // no column 0
      {2, 3, 4, "", "wrong in hap_estimate_in_block!\n"},    // beyond the last column
      {2, 1, 4, "", "wrong in hap_estimate_in_block!\n"},    // empty block
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = {"12", "21", "12", "21", "11"};
    rows.resize(c.m);
    qm::AlleleMatrix working = Matrix_of(rows);
    const qm::AlleleMatrix before = working;
    ConsoleCapture run;
    EXPECT_FALSE(qm::hap_estimate_in_block(c.first, c.last, working, run.io));
    EXPECT_EQ(working, before);
    EXPECT_EQ(run.out.str(), c.out);
    EXPECT_EQ(run.err.str(), c.err);
  }
}

TEST(PickBest, ChoosesAmongWeightsAtLeastThresholdTimesBest) {
  struct Case {
    double threshold;
    std::vector<size_t> choice;
  };
  // Subject 1: weights 0.5, 0.25, 0.25; subject 2: one assignment. Draws
  // 16838 and 5758: with three candidates floor(0.514 x 3) = 1.
  const std::vector<Case> cases = {
      {0.5, {2, 3, 6, 7}},  // cutoff 0.25: all three are candidates
      {1.0, {0, 1, 6, 7}},  // only the largest
      {2.0, {0, 1, 6, 7}},  // above 1 counts as 1
  };
  for (const Case& c : cases) {
    std::vector<qm::InstancePtr> store;
    for (double w : {0.5, 0.5, 0.25, 0.25, 0.25, 0.25}) {
      store.push_back(qm::New_instance(1, 0.0, w, nullptr, 0));
    }
    store.push_back(qm::New_instance(2, 0.0, 1.0, nullptr, 0));
    store.push_back(qm::New_instance(2, 0.0, 1.0, nullptr, 0));
    qm::Reset_random();
    std::vector<size_t> choice;
    EXPECT_EQ(qm::Pick_best(store, c.threshold, choice), 4u);
    EXPECT_EQ(choice, c.choice) << c.threshold;
    EXPECT_EQ(qm::Next_rand15(), 10113);  // exactly two draws
  }
}

}  // namespace
