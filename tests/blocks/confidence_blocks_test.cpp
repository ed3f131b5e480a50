#include "blocks/confidence_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "blocks/block_fixtures.h"

namespace {

using qm::PairClass;
using qmtest::Add_rows;
using qmtest::Blocks_of;
using qmtest::Matrix_of;
using qmtest::ScriptedTags;
using qmtest::Span;

constexpr PairClass S = PairClass::kStrongLd;
constexpr PairClass R = PairClass::kRecombination;
constexpr PairClass N = PairClass::kNonInformative;

using ConfidenceBlocks = qmtest::BlockTest;

// Pair classes from a table keyed by (scanned SNP, earlier SNP); pairs not
// listed take `otherPairs`.
struct ScriptedClasses {
  std::map<Span, PairClass> classes;
  PairClass otherPairs = S;
  std::vector<Span> calls;
  qm::PairClassifier Classifier() {
    return [this](uint32_t a, uint32_t b) {
      calls.push_back({a, b});
      auto found = classes.find({a, b});
      return found == classes.end() ? otherPairs : found->second;
    };
  }
};

// The "step:" numbers printed, in order.
std::vector<uint32_t> Steps(const std::string& text) {
  std::vector<uint32_t> steps;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("step:", 0) == 0) steps.push_back(static_cast<uint32_t>(std::stoul(line.substr(5))));
  }
  return steps;
}

struct ClPlan {
  const char* name;
  uint32_t n;
  std::map<Span, PairClass> classes;
  PairClass otherPairs;
  std::vector<Span> blocks;
  std::vector<uint32_t> steps;
};

TEST_F(ConfidenceBlocks, PartitionsOfScriptedPairClasses) {
  const std::vector<ClPlan> plans = {
      {"one SNP", 1, {}, S, {{1, 1}}, {1, 2}},
      {"all strong", 4, {}, S, {{1, 4}}, {1, 2, 3, 4, 5}},
      // Every stretch runs to the end before it is cut back to its first SNP.
      {"all non-informative", 3, {}, N, {{1, 1}, {2, 2}, {3, 3}}, {1, 2, 3, 4, 1, 3, 4, 2, 4}},
      // SNP 4 breaks 1..4 (recombination with 1 and 2); SNP 3 is not in
      // strong LD with SNP 1 but SNP 2 is: block 1..2, and SNP 4 is scanned
      // again against SNP 3.
      {"cut back", 4, {{{3, 1}, N}, {{4, 1}, R}, {{4, 2}, R}}, S, {{1, 2}, {3, 4}},
       {1, 2, 3, 4, 4, 5}},
      // The end is reached with SNP 3 not in strong LD with SNP 1: cut back to
      // SNP 2, then SNP 3 is partitioned again on its own.
      {"end cut back", 3, {{{3, 1}, N}}, S, {{1, 2}, {3, 3}}, {1, 2, 3, 4, 2, 4}},
      // 1..7 has 21 pairs: 19 strong, 1 recombination, 1 non-informative,
      // and 19 >= 19 x 1 keeps it.
      {"ratio met", 7, {{{7, 2}, R}, {{7, 3}, N}}, S, {{1, 7}}, {1, 2, 3, 4, 5, 6, 7, 8}},
      // 18 strong against 1 recombination breaks it at SNP 7.
      {"ratio missed", 7, {{{7, 2}, R}, {{7, 3}, N}, {{7, 4}, N}}, S, {{1, 6}, {7, 7}},
       {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const ClPlan& plan : plans) {
    SCOPED_TRACE(plan.name);
    out.str("");
    ScriptedClasses classes;
    classes.classes = plan.classes;
    classes.otherPairs = plan.otherPairs;
    ScriptedTags tags;
    const qm::BlockList list =
        qm::Partition_CL_by(plan.n, classes.Classifier(), {}, tags.Evaluator(), io);
    EXPECT_EQ(Blocks_of(list), plan.blocks);
    EXPECT_EQ(Steps(out.str()), plan.steps);
  }
}

TEST_F(ConfidenceBlocks, CutBackScansOnlyAgainstTheNewFirstSnp) {
  ScriptedClasses classes;
  classes.classes = {{{3, 1}, N}, {{4, 1}, R}, {{4, 2}, R}};
  ScriptedTags tags;
  qm::Partition_CL_by(4, classes.Classifier(), {}, tags.Evaluator(), io);
  // Scan of 2, 3 and 4 against block 1..; after the cut only (4, 3); at the
  // end the pair (4, 3) once more for the last SNP's class.
  EXPECT_EQ(classes.calls, (std::vector<Span>{{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3},
                                              {4, 3}, {4, 3}}));
  EXPECT_EQ(tags.calls, (std::vector<Span>{{1, 2}, {3, 4}}));
}

TEST_F(ConfidenceBlocks, HaplotypeRowsRecombiningWithABlockStartTheNext) {
  // Three identical SNPs, 50 rows of each allele: every pair has limits 94
  // and 100. The fourth SNP is 25 rows in every cell against each of them:
  // recombination, so 1..4 has 3 strong pairs against 3 recombination pairs.
  std::vector<std::string> rows;
  Add_rows(rows, "1111", 25);
  Add_rows(rows, "1112", 25);
  Add_rows(rows, "2221", 25);
  Add_rows(rows, "2222", 25);
  qm::AlleleMatrix working = Matrix_of(rows);
  ScriptedTags tags;
  const qm::BlockList list = qm::Partition_CL(working, qm::RowWeights(100, 1.0f), qmtest::Params_of(3), tags.Evaluator(), qm::GenotypeSeam{}, io);
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 3}, {4, 4}}));
}

TEST_F(ConfidenceBlocks, GenotypeModeClassesGenotypesAndPhasesEachBlock) {
  // 25 individuals 11/11 and 25 individuals 22/22 at three SNPs: every pair
  // is strong LD from genotypes; the one block is phased before its tags.
  std::vector<std::string> rows;
  Add_rows(rows, "111", 50);
  Add_rows(rows, "222", 50);
  qm::AlleleMatrix working = Matrix_of(rows);
  std::vector<std::string> events;
  qm::GenotypeSeam genotype;
  genotype.estimateInBlock = [&](uint32_t first, uint32_t last, qm::AlleleMatrix&) {
    events.push_back("phase " + std::to_string(first) + "-" + std::to_string(last));
    return true;
  };
  ScriptedTags tags;
  const qm::StretchEvaluator scripted = tags.Evaluator();
  const qm::StretchEvaluator evaluate = [&](uint32_t first, uint32_t last) {
    events.push_back("tags " + std::to_string(first) + "-" + std::to_string(last));
    return scripted(first, last);
  };
  const qm::BlockList list = qm::Partition_CL(working, qm::RowWeights(100, 1.0f), [] {
    qm::BlockParams params = qmtest::Params_of(3);
    params.genotypeMode = true;
    return params;
  }(), evaluate,
                                              genotype, io);
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 3}}));
  EXPECT_EQ(events, (std::vector<std::string>{"phase 1-3", "tags 1-3"}));
}

TEST_F(ConfidenceBlocks, FlatLikelihoodsGiveSingleSnpBlocks) {
  // Every row typed as 1 at every SNP: monomorphic SNPs, nothing to tell
  // about any pair. The grid is flat (limits 4 and 95), every pair is
  // non-informative and each SNP becomes a block of its own.
  qm::AlleleMatrix working = Matrix_of({"111", "111", "111", "111"});
  ScriptedTags tags;
  const qm::BlockList list =
      qm::Partition_CL(working, qm::RowWeights(4, 1.0f), qmtest::Params_of(3), tags.Evaluator(), qm::GenotypeSeam{}, io);
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 1}, {2, 2}, {3, 3}}));
}

// Blocks fixed ahead are closed in the order they were fixed, each once and
// after its work began, whether or not their work is still busy elsewhere;
// a busy oldest block lets the partition hold more of them, up to `most`.
TEST_F(ConfidenceBlocks, BlocksFixedAheadCloseInOrderWhateverIsBusy) {
  struct Policy {
    const char* name;
    int busyUntilStartedAfter;  // busy until this many later blocks began (-1: always)
    size_t heldAtClose;         // blocks begun and not closed when one closes, at most
  };
  const std::vector<Policy> policies = {
      {"never busy", 0, 2}, {"busy until two later began", 2, 3}, {"always busy", -1, 4}};
  for (const Policy& policy : policies) {
    SCOPED_TRACE(policy.name);
    ScriptedClasses classes;
    classes.classes = {{{4, 3}, S}, {{7, 6}, S}, {{8, 6}, S}};
    classes.otherPairs = N;
    ScriptedTags tags;
    std::vector<Span> started;
    std::vector<Span> prepared;
    size_t mostHeld = 0;
    qm::Lookahead ahead;
    ahead.depth = 1;
    ahead.most = 3;
    ahead.start = [&](uint32_t first, uint32_t last) { started.push_back({first, last}); };
    ahead.busy = [&](uint32_t first, uint32_t last) {
      const auto at = std::find(started.begin(), started.end(), Span{first, last});
      EXPECT_NE(at, started.end());
      const auto later = static_cast<int>(started.end() - at) - 1;
      return policy.busyUntilStartedAfter < 0 || later < policy.busyUntilStartedAfter;
    };
    const qm::BlockPreparer prepare = [&](uint32_t first, uint32_t last) {
      EXPECT_TRUE(std::find(started.begin(), started.end(), Span{first, last}) != started.end());
      mostHeld = std::max(mostHeld, started.size() - prepared.size());
      prepared.push_back({first, last});
    };
    const qm::BlockList list =
        qm::Partition_CL_by(10, classes.Classifier(), prepare, tags.Evaluator(), io, {}, ahead);
    const std::vector<Span> expected = {{1, 1}, {2, 2}, {3, 4}, {5, 5}, {6, 8}, {9, 9}, {10, 10}};
    EXPECT_EQ(Blocks_of(list), expected);
    EXPECT_EQ(started, expected);
    EXPECT_EQ(prepared, expected);
    EXPECT_EQ(tags.calls, expected);
    EXPECT_EQ(mostHeld, policy.heldAtClose);
  }
}

}  // namespace
