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
  ASSERT_TRUE(qm::hap_estimate_in_block(2, 3, working, run.observer));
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
    ASSERT_TRUE(qm::hap_estimate_in_block(1, 2, working, run.observer));
    EXPECT_EQ(Rows_of(working), rows);
  }
}

TEST(HapEstimateInBlock, OneSnpBlockKeepsRowsAsTheyWere) {
  qm::AlleleMatrix working = Matrix_of({"21", "12", "11", "11"});
  ConsoleCapture run;
  ASSERT_TRUE(qm::hap_estimate_in_block(1, 1, working, run.observer));
  EXPECT_EQ(Rows_of(working), (std::vector<std::string>{"21", "12", "11", "11"}));
}

// A one-SNP block is left as it is only when no subject's genotype is
// missing, which the engine reads from the subject's first row; the subjects
// fill the packed words 16 at a time, the last word only partly.
TEST(PhaseBlock, OneSnpBlockAsItIsOnlyWithoutMissingGenotypes) {
  struct Case {
    uint32_t missingRow;  // the one row set missing; 2 x 45 for none
    bool asTheyAre;
  };
  const std::vector<Case> cases = {{90, true},  {88, false}, {89, true}, {0, false},
                                   {30, false}, {32, false}, {31, true}};
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    for (uint32_t r = 0; r < 90; ++r) rows.push_back(r == c.missingRow ? "10" : (r % 3 ? "21" : "12"));
    const qm::AlleleMatrix working = Matrix_of(rows);
    const qm::BlockPhasing phasing = qm::Phase_block(2, 2, working);
    EXPECT_TRUE(phasing.phased) << c.missingRow;
    EXPECT_EQ(phasing.asTheyAre, c.asTheyAre) << c.missingRow;
  }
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
    EXPECT_FALSE(qm::hap_estimate_in_block(c.first, c.last, working, run.observer));
    EXPECT_EQ(working, before);
    EXPECT_EQ(run.out.str(), c.out);
    EXPECT_EQ(run.err.str(), c.err);
  }
}

// A block read from the packed matrix (a word of 32 rows at a time, with the
// subjects' kinds found from their patterns when the block is narrow) must
// phase as the same rows loaded subject by subject, and its finishing must
// write what the drawn assignments hold, cell by cell, and nothing else.
TEST(PhaseBlock, ActsAsTheRowsLoadedOneSubjectAtATime) {
  struct Case {
    uint32_t subjects;
    uint32_t first;
    uint32_t width;
    uint32_t kinds;  // distinct genotype rows drawn from
  };
  const std::vector<Case> cases = {
      {7, 1, 3, 4},     {90, 2, 5, 6},   {301, 3, 16, 9}, {200, 1, 17, 5},
      {130, 2, 20, 40}, {45, 1, 1, 3},   {333, 4, 8, 300}, {100, 1, 35, 5},
  };
  uint64_t state = 7;
  const auto next = [&state](uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % bound);
  };
  for (const Case& c : cases) {
    const uint32_t columns = c.first + c.width + 1;
    // Kinds alike but for a cell or two, anywhere in the block, as the
    // subjects of a real block are.
    std::vector<std::vector<uint8_t>> kindRows(2 * c.kinds, std::vector<uint8_t>(columns));
    for (uint32_t j = 0; j < columns; ++j) {
      const bool missing = next(8) == 0;
      kindRows[0][j] = missing ? 0 : static_cast<uint8_t>(1 + next(2));
      kindRows[1][j] = missing ? 0 : static_cast<uint8_t>(1 + next(2));
    }
    for (uint32_t k = 1; k < c.kinds; ++k) {
      kindRows[2 * k] = kindRows[0];
      kindRows[2 * k + 1] = kindRows[1];
      for (uint32_t change = 0; change < 1 + next(2); ++change) {
        const uint32_t j = next(columns);
        const bool missing = next(8) == 0;
        kindRows[2 * k][j] = missing ? 0 : static_cast<uint8_t>(1 + next(2));
        kindRows[2 * k + 1][j] = missing ? 0 : static_cast<uint8_t>(1 + next(2));
      }
    }
    qm::AlleleMatrix working;
    for (uint32_t i = 0; i < c.subjects; ++i) {
      const uint32_t k = next(c.kinds);
      working.appendRow(kindRows[2 * k]);
      working.appendRow(kindRows[2 * k + 1]);
    }
    const uint32_t last = c.first + c.width - 1;
    qm::BlockPhasing phasing = qm::Phase_block(c.first, last, working);

    qm::CompactStore reference;
    reference.locusCount = static_cast<int32_t>(c.width);
    std::vector<int8_t> rowA(c.width);
    std::vector<int8_t> rowB(c.width);
    for (uint32_t i = 0; i < c.subjects; ++i) {
      for (uint32_t j = 0; j < c.width; ++j) {
        rowA[j] = static_cast<int8_t>(working.cell(2 * i, c.first + j));
        rowB[j] = static_cast<int8_t>(working.cell(2 * i + 1, c.first + j));
      }
      ASSERT_TRUE(qm::Load_assignment(reference, i + 1, rowA.data(), rowB.data()));
    }
    ASSERT_TRUE(qm::Phase_compact(reference, qm::LocusKind::kGenotype));
    const qm::AssignmentCandidates candidates = qm::Candidates_of(reference, 1.0);
    ASSERT_TRUE(phasing.phased) << c.subjects << " x " << c.width;
    if (!phasing.asTheyAre) {
      EXPECT_EQ(phasing.classCodes.size(), reference.classFrequency.size() * ((c.width + 31) / 32));
      // Every subject's candidates, as the classes of their two haplotypes.
      ASSERT_EQ(phasing.subjectGroup.size() + 1, candidates.start.size());
      for (size_t i = 0; i + 1 < candidates.start.size(); ++i) {
        std::vector<uint32_t> expectedClasses;
        for (size_t k = candidates.start[i]; k < candidates.start[i + 1]; ++k) {
          expectedClasses.push_back(reference.prefixClass[candidates.position[k]]);
          expectedClasses.push_back(reference.prefixClass[candidates.position[k] + 1]);
        }
        const uint32_t group = phasing.subjectGroup[i];
        const std::vector<uint32_t> classes(
            phasing.candidateClasses.begin() + 2 * phasing.candidateStart[group],
            phasing.candidateClasses.begin() + 2 * phasing.candidateStart[group + 1]);
        EXPECT_EQ(classes, expectedClasses) << c.subjects << " x " << c.width << " subject " << i;
      }
    }

    qm::AlleleMatrix expected = working;
    qm::Reset_random();
    const std::vector<size_t> chosen = qm::Draw_among(candidates);
    for (uint32_t i = 0; i < c.subjects; ++i) {
      for (uint32_t h = 0; h < 2; ++h) {
        for (uint32_t j = 0; j < c.width; ++j) {
          expected.set(2 * i + h, c.first + j,
                       static_cast<uint8_t>(qm::Compact_allele(reference, chosen[i] + h, j)));
        }
      }
    }
    const int following = qm::Next_rand15();
    qm::Reset_random();
    ConsoleCapture run;
    ASSERT_TRUE(qm::Finish_block(phasing, c.first, last, working, run.observer));
    EXPECT_EQ(working, expected) << c.subjects << " x " << c.width;
    EXPECT_EQ(qm::Next_rand15(), following);
  }
}

// Blocks phased side by side come out as each phased alone: blocks of many
// subjects of few kinds (phased by kind), of few subjects, of one typed SNP,
// of one SNP with a missing genotype, and one outside the matrix.
TEST(PhaseBlocks, SideBySideAsAlone) {
  uint64_t state = 11;
  const auto next = [&state](uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % bound);
  };
  for (const uint32_t subjects : {9u, 300u}) {
    const uint32_t columns = 40;
    // Subjects drawn from a few haplotypes, with a missing genotype now and then.
    std::vector<std::vector<uint8_t>> founders(4, std::vector<uint8_t>(columns));
    for (auto& founder : founders) {
      for (auto& allele : founder) allele = static_cast<uint8_t>(1 + next(2));
    }
    qm::AlleleMatrix working;
    for (uint32_t i = 0; i < subjects; ++i) {
      std::vector<uint8_t> a = founders[next(4)];
      std::vector<uint8_t> b = founders[next(4)];
      if (next(20) == 0) a[13 + next(25)] = b[13 + next(25)] = 0;  // columns 14..38
      for (uint32_t j = 0; j < columns; ++j) {
        if (a[j] == 0 || b[j] == 0) a[j] = b[j] = 0;
      }
      working.appendRow(a);
      working.appendRow(b);
    }
    working.set(0, 39, 0);
    working.set(1, 39, 0);
    const std::vector<qm::BlockSpan> blocks = {{1, 4}, {5, 12}, {13, 13}, {14, 33}, {39, 39},
                                              {34, 38}, {40, 41}, {20, 22}};
    const std::vector<qm::BlockPhasing> together = qm::Phase_blocks(blocks, working);
    ASSERT_EQ(together.size(), blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
      const qm::BlockPhasing alone = qm::Phase_block(blocks[b].first, blocks[b].last, working);
      EXPECT_EQ(together[b].phased, alone.phased) << subjects << " block " << b;
      EXPECT_EQ(together[b].asTheyAre, alone.asTheyAre) << subjects << " block " << b;
      EXPECT_EQ(together[b].classCodes, alone.classCodes) << subjects << " block " << b;
      EXPECT_EQ(together[b].subjectGroup, alone.subjectGroup) << subjects << " block " << b;
      EXPECT_EQ(together[b].candidateStart, alone.candidateStart) << subjects << " block " << b;
      EXPECT_EQ(together[b].candidateClasses, alone.candidateClasses) << subjects << " block " << b;
    }
    EXPECT_FALSE(together[6].phased);  // past the last column
    EXPECT_TRUE(together[2].asTheyAre);
    EXPECT_FALSE(together[4].asTheyAre);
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
