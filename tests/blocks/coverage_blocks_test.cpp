#include "blocks/coverage_blocks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "blocks/block_fixtures.h"

namespace {

using qmtest::Add_rows;
using qmtest::Blocks_of;
using qmtest::Matrix_of;
using qmtest::Params_of;
using qmtest::ScriptedTags;
using qmtest::Span;

using CoverageBlocks = qmtest::BlockTest;

// ---- the coverage rule -------------------------------------------------

TEST_F(CoverageBlocks, ShareExactlyAtAlphaPasses) {
  // 144 of 180 rows carry allele 1 and are common (cut 0.5 x 180); the 36
  // others are not. The share 144/180 is 0.8 in float and reaches alpha 0.8.
  std::vector<std::string> rows;
  Add_rows(rows, "1", 144);
  Add_rows(rows, "2", 36);
  const qm::AlleleMatrix matrix = Matrix_of(rows);
  EXPECT_TRUE(qm::Test_coverage(1, 1, Params_of(1, 0.8f, 0.5f), matrix, qm::RowWeights(180, 1.0f), io));
  EXPECT_FALSE(qm::Test_coverage(1, 1, Params_of(1, 0.81f, 0.5f), matrix, qm::RowWeights(180, 1.0f), io));
}

TEST_F(CoverageBlocks, CommonCutIsTheExactProduct) {
  // 9 rows of one pattern and 1 other row. The cut 0.1f x 10 formed exactly
  // is 1.0000000149, so the single row is not common and the share is 0.9;
  // with threshold 0.0999f the cut falls below 1 and the share is 1.
  const qm::AlleleMatrix matrix =
      Matrix_of({"11", "11", "11", "11", "11", "11", "11", "11", "11", "22"});
  const struct {
    float commonThreshold;
    bool expected;
  } cases[] = {{0.1f, false}, {0.0999f, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(qm::Test_coverage(1, 2, Params_of(1, 1.0f, c.commonThreshold), matrix,
                                qm::RowWeights(10, 1.0f), io),
              c.expected)
        << c.commonThreshold;
  }
}

TEST_F(CoverageBlocks, NoRowsOrTooLittleWeightFail) {
  const qm::AlleleMatrix matrix = Matrix_of({"1", "1", "1", "1", "1"});
  EXPECT_TRUE(qm::Test_coverage(1, 1, Params_of(1, 0.5f), matrix, qm::RowWeights(5, 1.0f), io));
  EXPECT_FALSE(qm::Test_coverage(1, 1, Params_of(1, 0.5f), matrix, qm::RowWeights(5, 0.001f), io));
  EXPECT_FALSE(qm::Test_coverage(1, 1, Params_of(1, 0.0f), Matrix_of({}), qm::RowWeights(5, 1.0f), io));
}

TEST_F(CoverageBlocks, TableOfStartsAgreesWithTheRuleOnEveryStretch) {
  // 40 rows over 10 SNPs from a fixed scramble, with every code 0..3 and one
  // stray code 7, and uneven weights so that the order of the weight sums
  // matters. Without regrouping the table of all starts must give the rule's
  // answer for every stretch.
  std::vector<std::string> rows;
  uint32_t state = 12345;
  for (int r = 0; r < 40; ++r) {
    std::string row;
    for (int s = 0; s < 10; ++s) {
      state = state * 1103515245u + 12345u;
      const uint32_t draw = (state >> 16) % 16;
      // Mostly alleles 1 and 2, with rarer 0 and 3, and correlated columns.
      row += draw < 6 ? '1' : draw < 12 ? '2' : draw < 14 ? '0' : draw < 15 ? '3' : '7';
      if (s > 0 && draw % 3 == 0) row.back() = row[row.size() - 2];
    }
    rows.push_back(row);
  }
  const qm::AlleleMatrix matrix = Matrix_of(rows);
  qm::RowWeights weights;
  for (int r = 0; r < 40; ++r) weights.push_back(0.1f * static_cast<float>(r % 7 + 1));
  uint32_t passes = 0;
  for (float common : {0.02f, 0.05f, 0.1f}) {
    for (float alpha : {0.3f, 0.5f, 0.8f}) {
      for (uint32_t last = 1; last <= 10; ++last) {
        const std::vector<uint8_t> covered = qm::Coverage_by_start(last, alpha, common, matrix, weights);
        for (uint32_t first = 1; first <= last; ++first) {
          const bool expected = qm::Test_coverage(first, last, Params_of(1, alpha, common), matrix, weights, io);
          EXPECT_EQ(covered[first] != 0, expected) << first << ".." << last << " " << alpha;
          passes += expected ? 1 : 0;
        }
      }
    }
  }
  // Both answers occur, so the comparison means something.
  EXPECT_GT(passes, 0u);
  EXPECT_LT(passes, 9u * 55u);
}

// ---- regrouping of incomplete rows -----------------------------------

TEST_F(CoverageBlocks, FindDifAddRegroupsOntoTheHeaviestCompatiblePattern) {
  // Patterns in order: 11 (rows 0, 1), 12 (row 2), 10 (rows 3, 4), 22 (row 5).
  // Pass 1: 11 collects rows 0, 1, 3, 4 (4), 12 rows 2, 3, 4 (3), 10 rows 3, 4
  // (2), 22 row 5 (1): 11 is taken with 4. Pass 2: 12 and 22 have 1 each, 10
  // has 0: the later, 22, wins the tie. Pass 3: 12 takes row 2. Every row is
  // assigned, so 10 is never taken.
  const qm::AlleleMatrix matrix = Matrix_of({"11", "11", "12", "10", "10", "22"});
  const qm::RowWeights weights(6, 1.0f);
  qm::DistinctHaplotypes patterns = qm::Distinct_range(matrix, weights, 1, 2);
  ASSERT_EQ(patterns.count(), 4u);
  qm::Find_dif_add(1, 2, matrix, weights, patterns, io);
  EXPECT_EQ(patterns.rows, (std::vector<uint32_t>{0, 5, 2}));
  EXPECT_EQ(patterns.weights, (std::vector<float>{4.0f, 1.0f, 1.0f}));
  EXPECT_EQ(out.str(), "");
}

TEST_F(CoverageBlocks, FindDifAddMatchesAnUnphasedCodeExactly) {
  // A 3 is an observation: row "13" is not compatible with "11", and "10"
  // is compatible with both.
  const qm::AlleleMatrix matrix = Matrix_of({"13", "11", "11", "10"});
  const qm::RowWeights weights(4, 1.0f);
  qm::DistinctHaplotypes patterns = qm::Distinct_range(matrix, weights, 1, 2);
  qm::Find_dif_add(1, 2, matrix, weights, patterns, io);
  // Pass 1: 13 has rows 0, 3 (2), 11 rows 1, 2, 3 (3), 10 row 3 (1).
  EXPECT_EQ(patterns.rows, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(patterns.weights, (std::vector<float>{3.0f, 1.0f}));
}

TEST_F(CoverageBlocks, FindDifAddReportsAPassWithoutWeight) {
  const qm::AlleleMatrix matrix = Matrix_of({"1", "2"});
  const qm::RowWeights weights(2, 0.0f);
  qm::DistinctHaplotypes patterns = qm::Distinct_range(matrix, weights, 1, 1);
  qm::Find_dif_add(1, 1, matrix, weights, patterns, io);
  // Both passes find 0; on the tie the later pattern is taken first.
  EXPECT_EQ(patterns.rows, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(out.str(), "wrong in Find_dif_add!\nwrong in Find_dif_add!\n");
}

TEST_F(CoverageBlocks, RegroupingOnlyWhenMissingAllelesWereLeftInPlace) {
  // 8 rows 11 and 2 rows 10 with threshold 0.25: alone, the 10 rows (weight
  // 2 < 2.5) are not common and cover only 0.8; regrouped onto 11 they give
  // a share of 1.
  std::vector<std::string> rows;
  Add_rows(rows, "11", 8);
  Add_rows(rows, "10", 2);
  const qm::AlleleMatrix matrix = Matrix_of(rows);
  const qm::RowWeights weights(10, 1.0f);
  qm::BlockParams params = Params_of(1, 1.0f, 0.25f);
  params.regroupMissing = true;
  EXPECT_TRUE(qm::Test_coverage(1, 2, params, matrix, weights, io));
  // Nothing missing, or missing alleles filled: no regrouping.
  params.regroupMissing = false;
  EXPECT_FALSE(qm::Test_coverage(1, 2, params, matrix, weights, io));
}

// ---- the partition -----------------------------------------------------

// Runs the criterion-1 partition of n SNPs with the scripted tag searches.
struct CoverageRun {
  bool found = false;
  std::vector<Span> blocks;
  uint32_t tagTotal = 0;
};

CoverageRun Run_scripted(uint32_t n, ScriptedTags& tags, qm::StageObserver& io) {
  std::vector<std::string> rows(2, std::string(n, '1'));
  const qm::AlleleMatrix working = Matrix_of(rows);
  qm::BlockParams params = Params_of(1, 0.8f);
  params.evaluatorDecides = true;
  qm::BlockList list;
  CoverageRun run;
  run.found = qm::Partition_coverage(working, qm::RowWeights(2, 1.0f), params, tags.Evaluator(),
                                     io, list);
  run.blocks = Blocks_of(list);
  run.tagTotal = list.tagTotal;
  return run;
}

TEST_F(CoverageBlocks, TieRulesFewestTagsThenFewestBlocksThenEarliestStart) {
  const struct {
    const char* name;
    std::map<Span, int> tags;  // stretches not listed are not blocks
    std::vector<Span> blocks;
    uint32_t tagTotal;
  } cases[] = {
      // [1][2] and [1..2] both need 2 tags: fewer blocks wins.
      {"fewer blocks", {{{1, 1}, 1}, {{2, 2}, 1}, {{1, 2}, 2}}, {{1, 2}}, 2},
      // [1..2] needs 3 tags: the two blocks with 2 tags win.
      {"fewer tags", {{{1, 1}, 1}, {{2, 2}, 1}, {{1, 2}, 3}}, {{1, 1}, {2, 2}}, 2},
      // Entry 2 is [1..2] with 1 tag (one block); for SNP 3 the candidates
      // [1][2..3] and [1..2][3] both have 2 tags in 2 blocks: the earlier
      // start of the last block stays.
      {"earlier start",
       {{{1, 1}, 1}, {{1, 2}, 1}, {{2, 3}, 1}, {{3, 3}, 1}},
       {{1, 1}, {2, 3}},
       2},
      // No partition of SNPs 1..1 or 1..2, but [1..3] is a block.
      {"bridged prefixes", {{{1, 3}, 2}}, {{1, 3}}, 2},
      // A block with no tags is a real candidate.
      {"tagless block", {{{1, 1}, 1}, {{2, 2}, 0}, {{1, 2}, 2}}, {{1, 1}, {2, 2}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTags tags;
    tags.tags = c.tags;
    tags.defaultTags = -1;
    const uint32_t n = c.blocks.back().second;
    const CoverageRun run = Run_scripted(n, tags, io);
    EXPECT_TRUE(run.found);
    EXPECT_EQ(run.blocks, c.blocks);
    EXPECT_EQ(run.tagTotal, c.tagTotal);
  }
}

TEST_F(CoverageBlocks, ProgressLinesAndSkippedStarts) {
  // SNP 1 alone is not a block, so entry 1 has no partition and the start 2
  // of SNP 2 is not evaluated.
  ScriptedTags tags;
  tags.tags = {{{1, 1}, -1}, {{1, 2}, 2}};
  const CoverageRun run = Run_scripted(2, tags, io);
  EXPECT_TRUE(run.found);
  EXPECT_EQ(run.blocks, (std::vector<Span>{{1, 2}}));
  EXPECT_EQ(tags.calls, (std::vector<Span>{{1, 1}, {1, 2}}));
  EXPECT_EQ(out.str(), "step:1\nstep:1:1\nstep:2\nstep:2:1\nstep:2:2\n\n");
}

TEST_F(CoverageBlocks, NoPartitionReportsAndPauses) {
  ScriptedTags tags;
  tags.tags = {{{1, 2}, -1}, {{2, 2}, -1}};
  in.str("x y");
  const CoverageRun run = Run_scripted(2, tags, io);
  EXPECT_FALSE(run.found);
  EXPECT_EQ(out.str(), "step:1\nstep:1:1\n\nstep:2\nstep:2:1\nstep:2:2\ntotally not a block!\n");
  // The pause took one non-blank character.
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "y");
}

TEST_F(CoverageBlocks, SingleSnpWithBothAllelesCommonIsOneBlock) {
  // Criterion 2: the coverage rule is tested here before the evaluator.
  const qm::AlleleMatrix working = Matrix_of({"1", "2", "1", "2"});
  ScriptedTags tags;
  qm::BlockList list;
  ASSERT_TRUE(qm::Partition_coverage(working, qm::RowWeights(4, 1.0f), Params_of(1, 0.8f, 0.05f),
                                     tags.Evaluator(), io, list));
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 1}}));
  ASSERT_TRUE(list.head);
  EXPECT_EQ(list.head->tagCount, 1u);
  EXPECT_FALSE(list.head->next);
}

TEST_F(CoverageBlocks, DiversityVariantAsksTheEvaluatorOnlyForCoveredStretches) {
  // Each SNP alone has two common alleles; the pair has four haplotypes of
  // a quarter each, none reaching the threshold 0.3: [1..2] is not a block.
  const qm::AlleleMatrix working = Matrix_of({"11", "12", "21", "22"});
  ScriptedTags tags;
  qm::BlockList list;
  ASSERT_TRUE(qm::Partition_coverage(working, qm::RowWeights(4, 1.0f), Params_of(1, 0.8f, 0.3f),
                                     tags.Evaluator(), io, list));
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 1}, {2, 2}}));
  EXPECT_EQ(tags.calls, (std::vector<Span>{{1, 1}, {2, 2}}));
}

TEST_F(CoverageBlocks, DiversityVariantRegroupsMissingAllelesLeftInPlace) {
  // 8 rows 11 and 2 rows 10, threshold 0.25, alpha 1. Regrouped, the rows
  // with 0 join 11 and both [1..2] and [2] pass, [1..2] with fewer tags.
  // Without regrouping (nothing missing by the read matrix's count) neither
  // stretch ending at SNP 2 passes: the 10 rows (weight 2 < 2.5) are not
  // common and cover only 0.8.
  std::vector<std::string> rows;
  Add_rows(rows, "11", 8);
  Add_rows(rows, "10", 2);
  const qm::AlleleMatrix working = Matrix_of(rows);
  const qm::RowWeights weights(10, 1.0f);
  const struct {
    int32_t missingCount;
    bool found;
    std::vector<Span> blocks;
  } cases[] = {{2, true, {{1, 2}}}, {0, false, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missingCount);
    ScriptedTags tags;
    qm::BlockList list;
    qm::BlockParams params = Params_of(1, 1.0f, 0.25f);
    params.regroupMissing = c.missingCount != 0;
    EXPECT_EQ(qm::Partition_coverage(working, weights, params, tags.Evaluator(), io, list),
              c.found);
    EXPECT_EQ(Blocks_of(list), c.blocks);
  }
}

TEST_F(CoverageBlocks, MalformedInputIsRefused) {
  ScriptedTags tags;
  const qm::AlleleMatrix working = Matrix_of({"11", "22"});
  qm::BlockParams params = Params_of(1, 0.8f);
  params.evaluatorDecides = true;
  qm::BlockList list;
  // Weights for one row of two.
  EXPECT_FALSE(
      qm::Partition_coverage(working, qm::RowWeights(1, 1.0f), params, tags.Evaluator(), io, list));
  EXPECT_EQ(err.str(), "wrong in Partition_coverage!\n");
  EXPECT_TRUE(tags.calls.empty());
}

}  // namespace
