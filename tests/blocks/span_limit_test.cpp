// The block span limit of all four definitions, and the coverage partition's
// scan of starts that stops at the first stretch failing the coverage rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/block_definitions.h"
#include "blocks/block_fixtures.h"
#include "blocks/confidence_blocks.h"
#include "blocks/coverage_blocks.h"
#include "model/chromosome_runs.h"
#include "model/distinct_haplotypes.h"

namespace {

using qm::PairClass;
using qmtest::Add_rows;
using qmtest::Blocks_of;
using qmtest::Matrix_of;
using qmtest::ScriptedTags;
using qmtest::Span;

using SpanLimit = qmtest::BlockTest;

TEST(SpanFits, SnpAndKilobaseLimits) {
  const std::vector<int64_t> positions{1000, 1600, 2000, 2600, 3000};
  const struct {
    const char* name;
    uint32_t maxSnps;
    int64_t maxBases;
    uint32_t first, last;
    bool fits;
  } cases[] = {
      {"no limit", 0, 0, 1, 5, true},
      {"exactly the SNP count", 3, 0, 2, 4, true},
      {"one SNP too many", 3, 0, 1, 4, false},
      {"one SNP always fits", 1, 1, 3, 3, true},
      {"exactly the bases", 0, 1000, 1, 3, true},
      {"one base more", 0, 999, 1, 3, false},
      {"both, the SNPs pass", 2, 5000, 1, 3, false},
      {"both, the bases pass", 5, 500, 1, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qm::SpanLimit limit;
    limit.maxSnps = c.maxSnps;
    limit.maxBases = c.maxBases;
    limit.positions = positions;
    EXPECT_EQ(qm::Span_fits(limit, c.first, c.last), c.fits);
  }
  // Without positions the kilobase setting is not applied.
  qm::BlockParams params;
  params.maxSpanKb = 1;
  params.maxSpanSnps = 4;
  const qm::SpanLimit unknown = qm::Span_limit_of(params, {});
  EXPECT_EQ(unknown.maxBases, 0);
  EXPECT_EQ(unknown.maxSnps, 4u);
  EXPECT_EQ(qm::Span_limit_of(params, positions).maxBases, 1000);
}

// A block-structured matrix: every row copies one of four founders and picks
// a new founder at each of a few fixed boundaries, with rare changed cells.
qm::AlleleMatrix Structured_matrix(uint32_t rowCount, uint32_t snpCount, uint32_t seed) {
  uint32_t state = seed;
  auto next = [&state](uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  std::vector<std::string> founders(4);
  for (std::string& founder : founders) {
    for (uint32_t s = 0; s < snpCount; ++s) founder += next(2) == 0 ? '1' : '2';
  }
  std::vector<std::string> rows;
  for (uint32_t r = 0; r < rowCount; ++r) {
    std::string row;
    uint32_t founder = next(4);
    for (uint32_t s = 0; s < snpCount; ++s) {
      if (s % 7 == 0) founder = next(4);
      char cell = founders[founder][s];
      if (next(40) == 0) cell = cell == '1' ? '2' : '1';
      row += cell;
    }
    rows.push_back(row);
  }
  return Matrix_of(rows);
}

// One definition run through the table of definitions.
struct DefinitionRun {
  std::string out, err;
  std::vector<Span> blocks;
  std::vector<Span> calls;  // stretches the tag selection was asked for
};

DefinitionRun Run_definition(int32_t code, const qm::AlleleMatrix& matrix,
                             const qm::BlockParams& params, std::span<const int64_t> positions,
                             std::span<const uint32_t> chromosomeRuns = {}) {
  std::istringstream in;
  std::ostringstream out, err;
  qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
  ioConsole.waits = false;
  qm::AlleleMatrix working = matrix;
  const qm::RowWeights weights(working.haplotypeCount(), 1.0f);
  ScriptedTags tags;
  const qm::StretchEvaluator evaluate = tags.Evaluator();
  const qm::GenotypeSeam genotype;
  qm::BlockParams used = params;
  used.definition = qmtest::Definition_of(code);
  qm::BlockList list;
  qm::Find_block_definition(qmtest::Definition_of(code))->partition(
      qm::BlockInput{working, weights, used, evaluate, genotype, io, positions, chromosomeRuns}, list);
  return {out.str(), err.str(), Blocks_of(list), tags.calls};
}

// Columns first..last of a matrix, as a matrix of their own.
qm::AlleleMatrix Columns_of(const qm::AlleleMatrix& matrix, uint32_t first, uint32_t last) {
  std::vector<std::string> rows;
  for (uint32_t h = 0; h < matrix.haplotypeCount(); ++h) {
    std::string row;
    for (uint32_t j = first; j <= last; ++j) row += static_cast<char>('0' + matrix.cell(h, j));
    rows.push_back(row);
  }
  return Matrix_of(rows);
}

TEST(SpanLimitAllDefinitions, LimitLargerThanTheRegionChangesNothing) {
  const qm::AlleleMatrix matrix = Structured_matrix(60, 30, 99);
  std::vector<int64_t> positions;
  for (int64_t c = 1; c <= 30; ++c) positions.push_back(5000 + 1000 * c);
  qm::BlockParams none;
  none.alpha = 0.8f;
  none.commonThreshold = 0.05f;
  none.meanLdThreshold = 0.8f;
  const struct {
    const char* name;
    uint32_t maxSnps, maxKb;
  } limits[] = {
      {"the SNP count of the region", 30, 0},
      {"the region's span in kb, exactly", 0, 29},
      {"far beyond the region", 1000000, 4000000},
  };
  for (int32_t code = 1; code <= 4; ++code) {
    SCOPED_TRACE(code);
    const DefinitionRun unlimited = Run_definition(code, matrix, none, {});
    // The data is structured enough that every definition cuts somewhere.
    EXPECT_GT(unlimited.blocks.size(), 1u);
    EXPECT_EQ(unlimited.err, "");
    for (const auto& limit : limits) {
      SCOPED_TRACE(limit.name);
      qm::BlockParams params = none;
      params.maxSpanSnps = limit.maxSnps;
      params.maxSpanKb = limit.maxKb;
      const DefinitionRun limited = Run_definition(code, matrix, params, positions);
      EXPECT_EQ(limited.out, unlimited.out);
      EXPECT_EQ(limited.err, unlimited.err);
      EXPECT_EQ(limited.blocks, unlimited.blocks);
      EXPECT_EQ(limited.calls, unlimited.calls);
    }
  }
}

TEST(SpanLimitAllDefinitions, NoBlockPassesTheLimit) {
  // 40 rows 11111 and 40 rows 22222: every pair is in full LD with two
  // gametes, so without a limit each definition makes one block of all five
  // SNPs (the coverage partition with one tag per stretch: one block, one tag).
  std::vector<std::string> rows;
  Add_rows(rows, "11111", 40);
  Add_rows(rows, "22222", 40);
  const qm::AlleleMatrix matrix = Matrix_of(rows);
  const std::vector<int64_t> positions{1000, 1600, 2000, 2600, 3000};
  const struct {
    const char* name;
    int32_t code;
    uint32_t maxSnps, maxKb;
    std::vector<Span> blocks;
  } cases[] = {
      {"coverage, no limit", 1, 0, 0, {{1, 5}}},
      {"mean |D'|, no limit", 2, 0, 0, {{1, 5}}},
      {"confidence limits, no limit", 3, 0, 0, {{1, 5}}},
      {"four gametes, no limit", 4, 0, 0, {{1, 5}}},
      // Greedy: each block ends where the next SNP would make it 3 SNPs long.
      {"mean |D'|, 2 SNPs", 2, 2, 0, {{1, 2}, {3, 4}, {5, 5}}},
      {"confidence limits, 2 SNPs", 3, 2, 0, {{1, 2}, {3, 4}, {5, 5}}},
      {"four gametes, 2 SNPs", 4, 2, 0, {{1, 2}, {3, 4}, {5, 5}}},
      // Three blocks of one tag each at least; of the partitions with three,
      // the earlier start of each last block stays: [1] [2..3] [4..5].
      {"coverage, 2 SNPs", 1, 2, 0, {{1, 1}, {2, 3}, {4, 5}}},
      // 1 kb: SNPs 1..3 span exactly 1000 bases; 1..4 span 1600.
      {"mean |D'|, 1 kb", 2, 0, 1, {{1, 3}, {4, 5}}},
      {"confidence limits, 1 kb", 3, 0, 1, {{1, 3}, {4, 5}}},
      {"four gametes, 1 kb", 4, 0, 1, {{1, 3}, {4, 5}}},
      // Stretches within 1 kb ending at 4 start at 2 at the earliest, at 5
      // start at 3: two blocks are needed, and [3..5] is the earliest start
      // of the last one, after [1..2].
      {"coverage, 1 kb", 1, 0, 1, {{1, 2}, {3, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qm::BlockParams params;
    params.maxSpanSnps = c.maxSnps;
    params.maxSpanKb = c.maxKb;
    const DefinitionRun run = Run_definition(c.code, matrix, params, positions);
    EXPECT_EQ(run.blocks, c.blocks);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(SpanLimit, CoverageConsidersAndPrintsOnlyStartsWithinTheLimit) {
  // Every stretch is a block with one tag.
  std::vector<std::string> rows;
  Add_rows(rows, "11111", 4);
  Add_rows(rows, "22222", 4);
  const qm::AlleleMatrix working = Matrix_of(rows);
  qm::BlockParams params = qmtest::Params_of(1);
  params.maxSpanSnps = 2;
  ScriptedTags tags;
  qm::BlockList list;
  ASSERT_TRUE(qm::Partition_coverage(working, qm::RowWeights(8, 1.0f), params, tags.Evaluator(),
                                     io, list));
  EXPECT_EQ(out.str(),
            "step:1\nstep:1:1\n\nstep:2\nstep:2:1\nstep:2:2\n\nstep:3\nstep:3:2\nstep:3:3\n\n"
            "step:4\nstep:4:3\nstep:4:4\n\nstep:5\nstep:5:4\nstep:5:5\n\n");
  EXPECT_EQ(tags.calls, (std::vector<Span>{{1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4},
                                           {4, 5}, {5, 5}}));
}

TEST_F(SpanLimit, ConfidenceBlockAtTheLimitEndsAtItsLastSnpInStrongLd) {
  // SNP 3 is non-informative with SNP 1. With at most 3 SNPs, SNP 4 would
  // pass the limit: the block 1..3 is cut back to SNP 2, the last in strong
  // LD with SNP 1, as at the end of the sequence; scanning goes on from SNP 3.
  std::map<Span, PairClass> classes{{{3, 1}, PairClass::kNonInformative}};
  auto classify = [&classes](uint32_t a, uint32_t b) {
    auto found = classes.find({a, b});
    return found == classes.end() ? PairClass::kStrongLd : found->second;
  };
  ScriptedTags tags;
  qm::SpanLimit limit;
  limit.maxSnps = 3;
  const qm::BlockList list = qm::Partition_CL_by(5, classify, {}, tags.Evaluator(), io, limit);
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 2}, {3, 5}}));
  EXPECT_EQ(out.str(), "step:1\nstep:2\nstep:3\nstep:4\nstep:2\nstep:4\nstep:5\nstep:6\n");
}

TEST(ChromosomeRuns, NoBlockReachesFromOneChromosomeIntoTheNext) {
  // Five SNPs in full LD (40 rows 11111, 40 rows 22222) make one block under
  // every definition; SNPs 4 and 5 lie on a second chromosome whose positions
  // restart below those of the first. Whatever the limit, each definition cuts
  // at the chromosome change and nowhere else, and the fall of the positions
  // there is never read as a span (a negative span would pass any kb limit).
  std::vector<std::string> rows;
  Add_rows(rows, "11111", 40);
  Add_rows(rows, "22222", 40);
  const qm::AlleleMatrix matrix = Matrix_of(rows);
  const std::vector<int64_t> positions{1000, 1600, 2000, 100, 600};
  const std::vector<uint32_t> runs{0, 0, 0, 1, 1};
  const std::vector<Span> expected{{1, 3}, {4, 5}};
  const struct {
    const char* name;
    uint32_t maxSnps, maxKb;
  } limits[] = {{"no limit", 0, 0}, {"1 kb", 0, 1}, {"3 SNPs", 3, 0}};
  for (int32_t code = 1; code <= 4; ++code) {
    for (const auto& limit : limits) {
      SCOPED_TRACE(std::to_string(code) + ", " + limit.name);
      qm::BlockParams params;
      params.maxSpanSnps = limit.maxSnps;
      params.maxSpanKb = limit.maxKb;
      const DefinitionRun run = Run_definition(code, matrix, params, limit.maxKb ? positions : std::vector<int64_t>{}, runs);
      EXPECT_EQ(run.blocks, expected);
      EXPECT_EQ(run.err, "");
    }
  }
  // Runs that do not name every column are refused like such positions.
  for (int32_t code = 1; code <= 4; ++code) {
    SCOPED_TRACE(code);
    const std::vector<uint32_t> shortRuns{0, 0, 1};
    EXPECT_NE(Run_definition(code, matrix, qm::BlockParams{}, {}, shortRuns).err.find("wrong in Partition_"),
              std::string::npos);
  }
}

TEST(ChromosomeRuns, TwoChromosomesArePartitionedAsEachOnItsOwn) {
  // A structured region cut into two chromosomes at SNP 14: every definition
  // gives the blocks of the first chromosome alone followed by those of the
  // second alone, shifted by its first column, and asks the tag selection for
  // no stretch across the change.
  const qm::AlleleMatrix matrix = Structured_matrix(60, 30, 7);
  std::vector<uint32_t> runs(30, 0);
  std::fill(runs.begin() + 13, runs.end(), 1u);
  qm::BlockParams params;
  for (int32_t code = 1; code <= 4; ++code) {
    SCOPED_TRACE(code);
    const DefinitionRun both = Run_definition(code, matrix, params, {}, runs);
    const DefinitionRun first = Run_definition(code, Columns_of(matrix, 1, 13), params, {});
    const DefinitionRun second = Run_definition(code, Columns_of(matrix, 14, 30), params, {});
    std::vector<Span> joined = first.blocks;
    for (const Span& block : second.blocks) joined.push_back({block.first + 13, block.second + 13});
    EXPECT_EQ(both.blocks, joined);
    EXPECT_GT(joined.size(), 2u);
    for (const Span& call : both.calls) EXPECT_EQ(runs[call.first - 1], runs[call.second - 1]);
  }
}

TEST(ChromosomeRuns, RunsChangeWhereTheNameChanges) {
  std::vector<qm::SnpRecord> snps(6);
  const char* names[] = {"20", "20", "chr21", "chr21", "20", "20"};
  for (size_t j = 0; j < snps.size(); ++j) snps[j].chromosome = names[j];
  const std::vector<qm::ChromosomeRun> runs = qm::Chromosome_runs(snps);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].first, 3u);
  EXPECT_EQ(runs[1].last, 4u);
  // A name that comes back after another starts a run of its own.
  EXPECT_EQ(qm::Chromosome_run_numbers(snps), (std::vector<uint32_t>{0, 0, 1, 1, 2, 2}));
  // One chromosome, or none named: no numbers at all.
  for (qm::SnpRecord& snp : snps) snp.chromosome.clear();
  EXPECT_TRUE(qm::Chromosome_run_numbers(snps).empty());
  EXPECT_TRUE(qm::Chromosome_runs({}).empty());
}

TEST(SpanLimitAllDefinitions, PositionsNotOnePerColumnAreRefused) {
  const qm::AlleleMatrix matrix = Matrix_of({"111", "222"});
  const std::vector<int64_t> positions{1000, 2000};  // three columns
  const char* messages[] = {"wrong in Partition_coverage!\n", "wrong in Partition_meanD!\n",
                            "wrong in Partition_CL!\n", "wrong in Partition_FGT!\n"};
  for (int32_t code = 1; code <= 4; ++code) {
    SCOPED_TRACE(code);
    qm::BlockParams params;
    params.maxSpanKb = 10;
    const DefinitionRun run = Run_definition(code, matrix, params, positions);
    EXPECT_EQ(run.err, messages[code - 1]);
    EXPECT_TRUE(run.blocks.empty());
    EXPECT_TRUE(run.calls.empty());
  }
}

// ---- the scan of starts that stops at the first failure ---------------

TEST(WholeWeights, OnlyWholeNonNegativeWeightsOfASmallTotal) {
  const struct {
    const char* name;
    qm::RowWeights weights;
    bool whole;
  } cases[] = {
      {"ones", {1.0f, 1.0f, 1.0f}, true},
      {"counts and zero", {3.0f, 0.0f, 7.0f}, true},
      {"a half", {1.0f, 0.5f}, false},
      {"negative", {1.0f, -1.0f}, false},
      {"not a number", {1.0f, std::numeric_limits<float>::quiet_NaN()}, false},
      {"total past 2^24", {16777216.0f, 1.0f}, false},
      {"total exactly 2^24", {16777215.0f, 1.0f}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qm::Whole_weights(c.weights, static_cast<uint32_t>(c.weights.size())), c.whole);
  }
}

TEST(ScanStarts, StoppingAtTheFirstFailureLosesNoCoveredStart) {
  // On whole weights the stretches that cover, for one end SNP, are exactly
  // the starts from the end down to the first that fails.
  const qm::AlleleMatrix matrix = Structured_matrix(50, 24, 7);
  qm::RowWeights weights;
  for (uint32_t r = 0; r < 50; ++r) weights.push_back(static_cast<float>(r % 3 + 1));
  std::istringstream in;
  std::ostringstream out, err;
  qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
  uint32_t covering = 0;
  for (float alpha : {0.5f, 0.8f, 0.95f}) {
    const qm::BlockParams params = qmtest::Params_of(1, alpha, 0.05f);
    for (uint32_t last = 1; last <= 24; ++last) {
      for (uint32_t lowest : {1u, last > 5 ? last - 5 : 1u}) {
        std::vector<uint8_t> covered(last - lowest + 1, 9);
        const uint32_t lowestCovered = qm::Scan_starts(last, lowest, true, alpha, 0.05f, matrix,
                                                       weights, covered);
        for (uint32_t first = lowest; first <= last; ++first) {
          const bool rule = qm::Test_coverage(first, last, params, matrix, weights, io);
          EXPECT_EQ(covered[first - lowest] != 0, rule) << first << ".." << last;
          EXPECT_EQ(first >= lowestCovered, rule) << first << ".." << last;
          covering += rule ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(covering, 0u);
}

// A tag selection that applies the coverage rule itself, as the coverage
// criterion does: a record with one tag per pattern but one, or null.
struct RuleTags {
  const qm::AlleleMatrix& matrix;
  const qm::RowWeights& weights;
  qm::BlockParams params;
  qm::StageObserver& io;
  std::vector<Span> calls;

  uint32_t Tags(uint32_t first, uint32_t last) const {
    return qm::Distinct_range(matrix, weights, first, last).count() - 1;
  }
  qm::StretchEvaluator Evaluator() {
    return [this](uint32_t first, uint32_t last) -> std::unique_ptr<qm::BlockRecord> {
      calls.push_back({first, last});
      if (!qm::Test_coverage(first, last, params, matrix, weights, io)) return nullptr;
      auto record = std::make_unique<qm::BlockRecord>(first, last);
      record->tagCount = Tags(first, last);
      return record;
    };
  }
};

TEST(CoverageEarlyStop, SameBlocksWithTheTagSelectionAskedOnlyForCoveredStretches) {
  const qm::AlleleMatrix matrix = Structured_matrix(60, 28, 2024);
  const uint32_t n = matrix.snpCount();
  const struct {
    const char* name;
    float weightStep;  // row r weighs weightStep x (r % 3 + 1)
    bool onlyCovered;  // whole weights: only covered stretches are asked
  } cases[] = {{"whole weights", 1.0f, true}, {"fractional weights", 0.3f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qm::RowWeights weights;
    for (uint32_t r = 0; r < 60; ++r) weights.push_back(c.weightStep * static_cast<float>(r % 3 + 1));
    std::istringstream in;
    std::ostringstream out, err;
    qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
    qm::BlockParams params = qmtest::Params_of(1, 0.8f, 0.05f);
    params.evaluatorDecides = true;
    RuleTags tags{matrix, weights, params, io, {}};
    qm::BlockList list;
    ASSERT_TRUE(qm::Partition_coverage(matrix, weights, params, tags.Evaluator(), io, list));

    // The partition worked out stretch by stretch: fewest tags, then fewest
    // blocks, then the earliest start of the last block.
    constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> bestTags(n + 1, kNone), bestBlocks(n + 1, 0), lastStart(n + 1, 0);
    bestTags[0] = 0;
    std::vector<Span> asked;
    for (uint32_t i = 1; i <= n; ++i) {
      for (uint32_t j = 1; j <= i; ++j) {
        if (bestTags[j - 1] == kNone) continue;
        const bool covers = qm::Test_coverage(j, i, params, matrix, weights, io);
        if (covers || !c.onlyCovered) asked.push_back({j, i});
        if (!covers) continue;
        const uint32_t total = bestTags[j - 1] + tags.Tags(j, i);
        const uint32_t blocks = bestBlocks[j - 1] + 1;
        if (bestTags[i] == kNone || total < bestTags[i] ||
            (total == bestTags[i] && blocks < bestBlocks[i])) {
          bestTags[i] = total;
          bestBlocks[i] = blocks;
          lastStart[i] = j;
        }
      }
    }
    ASSERT_NE(bestTags[n], kNone);
    std::vector<Span> expected;
    for (uint32_t k = n; k > 0; k = lastStart[k] - 1) expected.insert(expected.begin(), {lastStart[k], k});
    EXPECT_EQ(Blocks_of(list), expected);
    EXPECT_GT(expected.size(), 1u);
    EXPECT_EQ(tags.calls, asked);
    // Every start is still announced: n (n + 1) / 2 lines with a start.
    uint32_t startLines = 0;
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line)) startLines += line.find(':') != line.rfind(':') ? 1 : 0;
    EXPECT_EQ(startLines, n * (n + 1) / 2);
  }
}

}  // namespace
