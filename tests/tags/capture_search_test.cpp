#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/run_result.h"
#include "tag_fixtures.h"
#include "tags/capture_pass.h"
#include "tags/capture_search.h"

namespace qm {
namespace {

using Columns = std::vector<uint32_t>;

// A matrix whose column j (1-based) carries allele 1 on the rows marked '1'
// of snps[j - 1] and allele 2 elsewhere.
AlleleMatrix Columns_matrix(const std::vector<std::string>& snps) {
  std::vector<std::string> rows(snps[0].size(), std::string(snps.size(), '2'));
  for (size_t j = 0; j < snps.size(); ++j) {
    for (size_t r = 0; r < snps[j].size(); ++r) rows[r][j] = snps[j][r] == '1' ? '1' : '2';
  }
  return Matrix_of(rows);
}

CaptureProblem Whole_block(uint32_t snpCount, float threshold) {
  CaptureProblem problem;
  problem.threshold = threshold;
  for (uint32_t c = 1; c <= snpCount; ++c) {
    problem.allowed.push_back(c);
    problem.targets.push_back({c, true});
  }
  return problem;
}

// The rule worked out plainly, for the brute force: r square in double from
// the 0/1 columns, the haplotypes of a set as a map of allele patterns.
struct PlainRule {
  std::vector<std::vector<int>> x;  // x[j][r]: 1 when row r carries allele 1 at column j + 1
  double threshold;

  static double R2(const std::vector<int>& a, const std::vector<int>& b) { return Plain_r2(a, b); }
  // The best r square of target column s with a tag or an indicator of tags.
  double Best(uint32_t s, const Columns& tags) const {
    double best = 0.0;
    for (const uint32_t t : tags) best = std::max(best, R2(x[s - 1], x[t - 1]));
    std::map<std::vector<int>, std::vector<int>> classes;
    const size_t n = x[0].size();
    for (size_t r = 0; r < n; ++r) {
      std::vector<int> key;
      for (const uint32_t t : tags) key.push_back(x[t - 1][r]);
      auto& indicator = classes[key];
      indicator.resize(n, 0);
      indicator[r] = 1;
    }
    for (const auto& [key, indicator] : classes) best = std::max(best, R2(x[s - 1], indicator));
    return best;
  }
  bool Captures(const Columns& tags, const Columns& targets) const {
    for (const uint32_t s : targets) {
      if (Best(s, tags) < threshold * (1.0 - 4.0 / 16777216.0)) return false;
    }
    return true;
  }
  double Mean_best(const Columns& tags, const Columns& targets) const {
    double sum = 0.0;
    for (const uint32_t s : targets) sum += Best(s, tags);
    return targets.empty() ? 1.0 : sum / static_cast<double>(targets.size());
  }
};

// A block drawn from a few founder haplotypes with some noise, so that both
// single tags and haplotypes capture SNPs.
std::vector<std::string> Random_block(uint32_t seed, uint32_t rows, uint32_t snps) {
  std::mt19937 random(seed);
  const uint32_t founders = 3 + random() % 4;
  std::vector<std::string> founderRows(founders, std::string(snps, '0'));
  for (auto& row : founderRows) {
    for (auto& cell : row) cell = random() % 2 ? '1' : '0';
  }
  std::vector<std::string> columns(snps, std::string(rows, '0'));
  for (uint32_t r = 0; r < rows; ++r) {
    const std::string& from = founderRows[random() % founders];
    for (uint32_t j = 0; j < snps; ++j) {
      char cell = from[j];
      if (random() % 25 == 0) cell = cell == '1' ? '0' : '1';
      columns[j][r] = cell;
    }
  }
  return columns;
}

TEST(CaptureSearch, OneTagCapturesTheBlockAndAnExactThresholdPasses) {
  // r square of the third SNP with the first is 20^2 / (5 x 5 x 6 x 4) =
  // 2/3 exactly (the float 2/3 lies above it); the first and second are
  // equal.
  const AlleleMatrix matrix = Columns_matrix({"1111100000", "1111100000", "1111100001"});
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  // {1} (or its twin {2}) reaches mean best r square (1 + 1 + 2/3) / 3;
  // {3} only (2/3 + 2/3 + 1) / 3: the tie rule takes {1}.
  EXPECT_EQ(Capture_search(rows, Whole_block(3, 2.0f / 3.0f)).tags, (Columns{1}));
  // Just above 2/3 one tag captures nothing but its twin.
  EXPECT_EQ(Capture_search(rows, Whole_block(3, 0.67f)).tags, (Columns{1, 3}));
}

TEST(CaptureSearch, AmongTheSmallestSetsTheOneCapturingTheNextBlocksWins) {
  // SNPs 1 and 2 are the targets. {1} captures both with r2 1, {3} with
  // r2 2/3 (20^2 / (5 x 5 x 6 x 4)). SNP 4, of a later block, reaches 2/3
  // with SNP 3 (the same count) and (40 - 25)^2 / 625 = 0.36 with SNP 1.
  const AlleleMatrix matrix =
      Columns_matrix({"1111100000", "1111100000", "1111100001", "1111000001"});
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  CaptureProblem problem;
  problem.threshold = 2.0f / 3.0f;
  problem.allowed = {1, 2, 3};
  problem.targets = {{1, true}, {2, true}};
  EXPECT_EQ(Capture_search(rows, problem).tags, (Columns{1}));
  problem.ahead = {4};
  EXPECT_EQ(Capture_search(rows, problem).tags, (Columns{3}));
}

TEST(CaptureSearch, AHaplotypeIndicatorCapturesWhatNoTagDoes) {
  // SNP 3 is allele 1 exactly where SNPs 1 and 2 both are: r square 1/3
  // with either alone (8^2 / (2 x 6 x 4 x 4)), 1 with the haplotype "11".
  const AlleleMatrix matrix = Columns_matrix({"11110000", "11001100", "11000000"});
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  const CaptureAnswer answer = Capture_search(rows, Whole_block(3, 0.8f));
  EXPECT_EQ(answer.tags, (Columns{1, 2}));
  EXPECT_FALSE(answer.limited);
  EXPECT_EQ(Captured_in_block(rows, 1, 3, {1, 2}, 0.8f), (std::vector<uint8_t>{1, 1, 1}));
  EXPECT_EQ(Captured_in_block(rows, 1, 3, {1, 3}, 0.8f), (std::vector<uint8_t>{1, 0, 1}));
}

TEST(CaptureSearch, ForcedAndBarredColumns) {
  const AlleleMatrix matrix = Columns_matrix({"11110000", "11001100", "11000000"});
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  CaptureProblem problem = Whole_block(3, 0.8f);
  // With SNP 3 forced, SNPs 1 and 2 still need tags of their own ({1, 3}
  // does not capture 2, see above).
  problem.forced = {3};
  EXPECT_EQ(Capture_search(rows, problem).tags, (Columns{1, 2, 3}));
  // With SNP 2 barred it cannot be captured at all: it is listed and the
  // others are captured.
  problem.forced = {};
  problem.allowed = {1, 3};
  const CaptureAnswer answer = Capture_search(rows, problem);
  EXPECT_EQ(answer.uncapturable, (Columns{2}));
  EXPECT_EQ(answer.tags, (Columns{1, 3}));
}

// Exact search against every subset of small random blocks: the same
// smallest size, a set that captures every target, and the tie rule's
// choice among the smallest sets; the greedy set captures too and is never
// smaller. Some forced and barred columns and targets of one tag only too.
TEST(CaptureSearch, ExactMatchesBruteForceOnRandomBlocks) {
  uint32_t greedyLarger = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed * 7919u);
    const uint32_t snps = 6 + random() % 7;
    const uint32_t rowCount = 30 + random() % 60;
    const std::vector<std::string> columns = Random_block(seed, rowCount, snps);
    const AlleleMatrix matrix = Columns_matrix(columns);
    const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
    const float threshold = std::vector<float>{0.5f, 0.7f, 0.8f, 0.9f}[random() % 4];
    PlainRule rule;
    rule.threshold = threshold;
    for (const std::string& column : columns) {
      std::vector<int> x;
      for (const char cell : column) x.push_back(cell == '1');
      rule.x.push_back(x);
    }
    CaptureProblem problem;
    problem.threshold = threshold;
    for (uint32_t c = 1; c <= snps; ++c) {
      const uint32_t kind = random() % 10;
      if (kind == 0 && problem.forced.size() < 2) {
        problem.forced.push_back(c);
      } else if (kind != 1) {
        problem.allowed.push_back(c);  // kind 1: barred
      }
      if (random() % 8 != 0) problem.targets.push_back({c, random() % 6 != 0});
    }
    const CaptureAnswer answer = Capture_search(rows, problem);
    // Targets the rule keeps: constant ones and uncapturable ones drop out.
    Columns targets, pairOnly;
    for (const CaptureTarget& target : problem.targets) {
      if (std::binary_search(answer.uncapturable.begin(), answer.uncapturable.end(), target.column)) continue;
      const uint32_t ones = rows.ones[target.column - 1];
      if (ones == 0 || ones == rowCount) continue;
      (target.byHaplotype ? targets : pairOnly).push_back(target.column);
    }
    const auto captures = [&](const Columns& set) {
      if (!rule.Captures(set, targets)) return false;
      for (const uint32_t s : pairOnly) {
        bool one = false;
        for (const uint32_t t : set) one = one || PlainRule::R2(rule.x[s - 1], rule.x[t - 1]) >= threshold * (1.0 - 4.0 / 16777216.0);
        if (!one) return false;
      }
      return true;
    };
    // Every subset of the allowed columns, with the forced ones.
    const uint32_t free = static_cast<uint32_t>(problem.allowed.size());
    size_t bestSize = SIZE_MAX;
    double bestMean = -1.0;
    Columns best;
    for (uint32_t mask = 0; mask < (1u << free); ++mask) {
      Columns set = problem.forced;
      for (uint32_t i = 0; i < free; ++i) {
        if (mask >> i & 1u) set.push_back(problem.allowed[i]);
      }
      std::sort(set.begin(), set.end());
      if (set.size() > bestSize || !captures(set)) continue;
      // Targets of one tag only count their best tag.
      double sum = rule.Mean_best(set, targets) * static_cast<double>(targets.size());
      for (const uint32_t s : pairOnly) {
        double one = 0.0;
        for (const uint32_t t : set) one = std::max(one, PlainRule::R2(rule.x[s - 1], rule.x[t - 1]));
        sum += one;
      }
      const size_t counted = targets.size() + pairOnly.size();
      const double mean = counted == 0 ? 1.0 : sum / static_cast<double>(counted);
      const bool better = set.size() < bestSize ||
                          (mean > bestMean + 1e-9) ||
                          (std::fabs(mean - bestMean) <= 1e-9 && set < best);
      if (better) {
        bestSize = set.size();
        bestMean = mean;
        best = set;
      }
    }
    ASSERT_NE(bestSize, SIZE_MAX);
    EXPECT_EQ(answer.tags.size(), bestSize);
    EXPECT_TRUE(captures(answer.tags));
    EXPECT_EQ(answer.tags, best);
    CaptureProblem greedy = problem;
    greedy.greedy = true;
    const CaptureAnswer greedyAnswer = Capture_search(rows, greedy);
    EXPECT_TRUE(captures(greedyAnswer.tags));
    EXPECT_GE(greedyAnswer.tags.size(), bestSize);
    if (greedyAnswer.tags.size() > bestSize) ++greedyLarger;
    // Stopped after two nodes, the search keeps a set no larger than greedy's.
    CaptureProblem limited = problem;
    limited.nodeLimit = 2;
    const CaptureAnswer limitedAnswer = Capture_search(rows, limited);
    EXPECT_TRUE(captures(limitedAnswer.tags));
    EXPECT_LE(limitedAnswer.tags.size(), greedyAnswer.tags.size());
    if (answer.nodes > 2) EXPECT_TRUE(limitedAnswer.limited);
  }
  // The table holds blocks where the greedy search needs more tags.
  EXPECT_GT(greedyLarger, 0u);
}

// Two blocks of one run, columns 1..firstEnd and the rest, at the given
// positions (1 kb apart by default) on one chromosome.
RunResult Two_blocks(uint32_t firstEnd, uint32_t snpCount, std::vector<int64_t> positions = {}) {
  RunResult result;
  result.blocks.resize(2);
  result.blocks[0].firstColumn = 1;
  result.blocks[0].lastColumn = firstEnd;
  result.blocks[1].firstColumn = firstEnd + 1;
  result.blocks[1].lastColumn = snpCount;
  for (uint32_t c = 1; c <= snpCount; ++c) {
    const int64_t position = positions.empty() ? 1000 * static_cast<int64_t>(c) : positions[c - 1];
    result.snps.push_back(SnpRecord{"rs" + std::to_string(c), "1", position, "A", "C"});
  }
  return result;
}

TEST(CapturePass, ANeighbourBlocksTagCapturesAOneSnpBlock) {
  const AlleleMatrix matrix = Columns_matrix({"1111100000", "1100110011", "1111100000"});
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  CapturePassParams params;
  RunResult result = Two_blocks(2, 3);
  params.windows = Capture_windows(result.snps, CaptureWindow{250, true});
  Capture_tags(rows, params, result);
  EXPECT_EQ(result.blocks[0].tagColumns, (Columns{1, 2}));
  EXPECT_TRUE(result.blocks[1].tagColumns.empty());
  EXPECT_EQ(result.blocks[1].reached, 1.0f);
  EXPECT_EQ(result.tagTotal, 2u);
  // SNP 3 at 2.1 kb lies 1.1 kb from SNP 1, its twin: a window of 1 kb
  // leaves it to a tag of its own.
  result = Two_blocks(2, 3, {1000, 1500, 2100});
  params.windows = Capture_windows(result.snps, CaptureWindow{1, true});
  Capture_tags(rows, params, result);
  EXPECT_EQ(result.blocks[1].tagColumns, (Columns{3}));
  EXPECT_EQ(result.tagTotal, 3u);
}

TEST(CapturePass, TheSecondLookLetsATagGoThatALaterBlockMadeNeedless) {
  // A = SNP 1 (block 1 alone), A2 and A3 block 2, threshold 0.6:
  // r2(A, A2) = 2/3, r2(A2, A3) = 9/14, r2(A, A3) = 3/7. With A3 barred,
  // block 2 takes A2, which captures A: block 1 then needs no tag.
  const AlleleMatrix matrix = Columns_matrix({"1111100000", "1111100001", "1111100011"});
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  CapturePassParams params;
  params.threshold = 0.6f;
  params.barred = {3};
  RunResult result = Two_blocks(1, 3);
  params.windows = Capture_windows(result.snps, CaptureWindow{250, true});
  const CaptureOutcome outcome = Capture_tags(rows, params, result);
  EXPECT_TRUE(result.blocks[0].tagColumns.empty());
  EXPECT_EQ(result.blocks[1].tagColumns, (Columns{2}));
  EXPECT_EQ(outcome.lookDropped, 1u);
  EXPECT_EQ(result.blocks[0].reached, 1.0f);
  EXPECT_EQ(result.blocks[1].reached, 1.0f);
}

TEST(CapturePass, SharesCountWhatThePanelCaptures) {
  const AlleleMatrix matrix = Columns_matrix({"1111100000", "1100110011", "1111100000"});
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  RunResult result = Two_blocks(2, 3);
  result.blocks[0].tagColumns = {2};
  // Block 1: SNP 2 only (SNP 1 has r2 (20 - 30)^2 / (5 x 5 x 6 x 4) = 1/6
  // with it); block 2: nothing captures SNP 3, the twin of SNP 1.
  const std::vector<ColumnSpan> windows = Capture_windows(result.snps, CaptureWindow{250, true});
  const std::vector<float> shares = Capture_shares(rows, NeighbourReach{windows}, 0.8f, result);
  EXPECT_EQ(shares, (std::vector<float>{0.5f, 0.0f}));
}

}  // namespace
}  // namespace qm
