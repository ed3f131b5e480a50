// What the partition stage tells its observer, the progress text made of
// it, and what the long face says of the tag searches.
#include <gtest/gtest.h>

#include <sstream>

#include "run/long_run.h"
#include "engine/partition_progress.h"
#include "engine/search_summary.h"
#include "engine/stages.h"
#include "support/matrix_fixtures.h"
#include "support/test_support.h"

namespace qm {
namespace {

TEST(SearchProgress, TextsOfSteps) {
  struct Case {
    PartitionStep step;
    const char* text;
  };
  const Case cases[] = {
      // 312 blocks over 5,120 SNPs foretell 312 x 20,000 / 5,120 = 1,218.75.
      {{312, 5120, 20000, false}, "tagging block 312 of ~1,219 (SNP 5,120 of 20,000)"},
      {{1, 1, 1, false}, "tagging block 1 of ~1 (SNP 1 of 1)"},
      {{7, 999, 1000, false}, "tagging block 7 of ~7 (SNP 999 of 1,000)"},
      {{0, 5120, 20000, true}, "testing blocks ending at SNP 5,120 of 20,000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Partition_step_text(c.step), c.text);
  EXPECT_EQ(Grouped_digits(0), "0");
  EXPECT_EQ(Grouped_digits(999), "999");
  EXPECT_EQ(Grouped_digits(1000), "1,000");
  EXPECT_EQ(Grouped_digits(1234567), "1,234,567");
}

TEST(SearchProgress, ThePartitionTellsEachBlockAndCandidate) {
  // The four-gamete test cuts these four SNPs into 1-2 | 3-4 (as in the
  // stages test): two blocks, told in order. The coverage definition tests
  // stretches ending at every SNP in turn.
  AlleleMatrix matrix = qmtest::Matrix_of({"1111", "1122", "2211", "2222", "1111", "2221"});
  const RowWeights weights(6, 1.0f);
  KeptSnps kept;
  kept.inputNumbers = {1, 2, 3, 4};
  kept.records.resize(4);
  PartitionParams params;
  params.blocks.definition = BlockDefinition::kFourGamete;
  params.tags.criterion = TagCriterion::kCoverage;
  params.tags.tagThreshold = 0.8f;
  std::vector<PartitionStep> steps;
  params.observe = [&steps](const PartitionStep& step) { steps.push_back(step); };
  qmtest::ConsoleCapture console;
  RunResult result;
  ASSERT_EQ(Partition_and_tag(matrix, weights, params, kept, console.observer, result).code,
            StatusCode::kOk);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].block, 1u);
  EXPECT_EQ(steps[0].lastColumn, 2u);
  EXPECT_EQ(steps[1].block, 2u);
  EXPECT_EQ(steps[1].lastColumn, 4u);
  EXPECT_EQ(steps[1].columnCount, 4u);
  EXPECT_FALSE(steps[1].candidates);

  steps.clear();
  params.blocks.definition = BlockDefinition::kCoverage;
  params.blocks.alpha = 0.8f;
  params.blocks.evaluatorDecides = true;
  params.tags.coverageDefinition = true;
  ASSERT_EQ(Partition_and_tag(matrix, weights, params, kept, console.observer, result).code,
            StatusCode::kOk);
  ASSERT_FALSE(steps.empty());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(steps[i].candidates);
    EXPECT_EQ(steps[i].block, 0u);
    if (i > 0) EXPECT_GE(steps[i].lastColumn, steps[i - 1].lastColumn);
  }
  EXPECT_EQ(steps.back().lastColumn, 4u);
}

TEST(SearchProgress, TheSummaryNamesTheGreedyBlocks) {
  // Twelve blocks of one SNP each, the even ones tagged greedily: the
  // warning and the log name all six.
  RunResult result;
  SnpRecords names(12);
  for (uint32_t c = 1; c <= 12; ++c) {
    BlockResult block;
    block.firstColumn = block.lastColumn = c;
    block.greedy = c % 2 == 0;
    result.blocks.push_back(block);
    names[c - 1].name = "rs" + std::to_string(c);
  }
  SearchTally tally;
  tally.searches = 12;
  tally.limitedSearches = 6;
  tally.mostNodes = 12345;
  tally.mostFirst = 4;
  tally.mostLast = 4;
  SearchSummary summary = Summarize_searches(tally, result, names, 100, true);
  EXPECT_EQ(summary.warning,
            "6 blocks exceeded --search-limit and were tagged greedily: block 2 (rs2-rs2), "
            "block 4 (rs4-rs4), block 6 (rs6-rs6), block 8 (rs8-rs8), block 10 (rs10-rs10), "
            "block 12 (rs12-rs12)");
  ASSERT_EQ(summary.logLines.size(), 3u);
  EXPECT_EQ(summary.logLines[0], "  largest exact tag search: 12,345 nodes (SNPs rs4-rs4)");
  EXPECT_EQ(summary.logLines[1],
            "  tag searches: 12, stopped by --search-limit 100 and finished greedily: 6");

  // Past ten blocks the warning counts the rest.
  for (BlockResult& block : result.blocks) block.greedy = true;
  summary = Summarize_searches(tally, result, names, 100, true);
  EXPECT_NE(summary.warning.find("12 blocks exceeded"), std::string::npos);
  EXPECT_NE(summary.warning.find("block 10 (rs10-rs10) and 2 more (see the log)"),
            std::string::npos);
  EXPECT_NE(summary.logLines[2].find("block 12 (rs12-rs12)"), std::string::npos);

  // Stopped searches of stretches that did not become blocks are still told.
  for (BlockResult& block : result.blocks) block.greedy = false;
  summary = Summarize_searches(tally, result, names, 100, true);
  EXPECT_NE(summary.warning.find("6 tag searches of stretches that are not blocks"),
            std::string::npos);

  // A greedy search asked for, or a run without a stopped search, warns of nothing.
  EXPECT_TRUE(Summarize_searches(tally, result, names, 100, false).warning.empty());
  tally.limitedSearches = 0;
  EXPECT_TRUE(Summarize_searches(tally, result, names, 100, true).warning.empty());
}

TEST(SearchProgress, EveryStepShowsOnATerminalAndNothingElsewhere) {
  // The steps of a small run follow each other within milliseconds; each is
  // shown all the same, not only the first (the line once kept "reading"
  // through the whole run).
  const std::string input =
      qmtest::Source_path("tests/run/cases/files/search/greedy_trap.hap.txt").string();
  const std::string prefix = (qmtest::Scratch_dir("search_progress") / "r").string();
  const std::vector<std::string> args = {"--hap", input, "--out", prefix};
  std::ostringstream out, terminal, pipe;
  ASSERT_EQ(Run_long_options(args, out, terminal, true), 0);
  const std::string shown = terminal.str();
  for (const char* step : {"\r\033[Kquillmark: reading ", "\r\033[Kquillmark: filtering 8 SNPs...",
                           "\r\033[Kquillmark: blocks and tags over 8 SNPs...",
                           "\r\033[Kquillmark: writing "}) {
    EXPECT_NE(shown.find(step), std::string::npos) << step;
  }
  ASSERT_EQ(Run_long_options(args, out, pipe, false), 0);
  EXPECT_EQ(pipe.str().find('\r'), std::string::npos);
}

}  // namespace
}  // namespace qm
