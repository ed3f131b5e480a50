#include "blocks/mean_d_blocks.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "blocks/block_fixtures.h"

namespace {

using qmtest::Blocks_of;
using qmtest::Matrix_of;
using qmtest::ScriptedTags;
using qmtest::Span;

using MeanDBlocks = qmtest::BlockTest;

// |D'| from a table keyed by (earlier SNP, scanned SNP); pairs not listed are 1.
struct ScriptedLd {
  std::map<Span, float> values;
  std::vector<Span> calls;
  qm::PairMeasure Measure() {
    return [this](uint32_t k, uint32_t i) {
      calls.push_back({k, i});
      auto found = values.find({k, i});
      return found == values.end() ? 1.0f : found->second;
    };
  }
};

TEST_F(MeanDBlocks, RunningMeanOfThreeSnps) {
  // |D'| 1 (1-2), 0.75 (1-3) and x (2-3), threshold 0.75. With x = 0.5 the
  // mean after SNP 3 is (0.75 + 0.5 + 1) / 3 = 0.75, not below the
  // threshold: one block. With x = 0.25 it is 2/3: SNP 3 starts a block.
  const struct {
    float ld23;
    std::vector<Span> blocks;
  } cases[] = {{0.5f, {{1, 3}}}, {0.25f, {{1, 2}, {3, 3}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ld23);
    ScriptedLd ld;
    ld.values = {{{1, 2}, 1.0f}, {{1, 3}, 0.75f}, {{2, 3}, c.ld23}};
    ScriptedTags tags;
    const qm::BlockList list =
        qm::Partition_meanD_by(3, 0.75f, ld.Measure(), {}, tags.Evaluator(), io);
    EXPECT_EQ(Blocks_of(list), c.blocks);
  }
}

TEST_F(MeanDBlocks, SnpThatBreaksABlockStartsTheNextAlone) {
  // |D'| of 1-2 is 0.1: SNP 2 starts a block and SNP 3 is compared with it
  // alone, never with SNP 1.
  ScriptedLd ld;
  ld.values = {{{1, 2}, 0.1f}};
  ScriptedTags tags;
  const qm::BlockList list =
      qm::Partition_meanD_by(3, 0.8f, ld.Measure(), {}, tags.Evaluator(), io);
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 1}, {2, 3}}));
  EXPECT_EQ(ld.calls, (std::vector<Span>{{1, 2}, {2, 3}}));
  EXPECT_EQ(tags.calls, (std::vector<Span>{{1, 1}, {2, 3}}));
  EXPECT_EQ(out.str(), "step:1\nstep:2\nstep:3\nstep:4\n");
  EXPECT_EQ(list.tagTotal, 2u);
}

TEST_F(MeanDBlocks, ExtremeThresholds) {
  const struct {
    const char* name;
    uint32_t n;
    float threshold;
    std::vector<Span> blocks;
  } cases[] = {
      {"threshold 0 keeps everything", 3, 0.0f, {{1, 3}}},
      {"threshold above 1 splits everything", 3, 1.01f, {{1, 1}, {2, 2}, {3, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLd ld;
    ld.values = {{{1, 2}, 0.0f}, {{1, 3}, 0.0f}, {{2, 3}, 0.0f}};
    ScriptedTags tags;
    const qm::BlockList list =
        qm::Partition_meanD_by(c.n, c.threshold, ld.Measure(), {}, tags.Evaluator(), io);
    EXPECT_EQ(Blocks_of(list), c.blocks);
  }
}

TEST_F(MeanDBlocks, SingleSnpPrintsTwoSteps) {
  ScriptedLd ld;
  ScriptedTags tags;
  const qm::BlockList list = qm::Partition_meanD_by(1, 0.8f, ld.Measure(), {}, tags.Evaluator(), io);
  EXPECT_EQ(out.str(), "step:1\nstep:2\n");
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 1}}));
}

TEST_F(MeanDBlocks, HaplotypeRowsTakeCountDAndNeverPhase) {
  // SNPs 1 and 2 identical (|D'| 1), SNP 3 independent of both (|D'| 0):
  // after SNP 3 the mean is (0 + 0 + 1) / 3, below 0.8.
  qm::AlleleMatrix working = Matrix_of({"111", "112", "221", "222"});
  int phasings = 0;
  qm::GenotypeSeam genotype;
  genotype.countDGeno = [](const qm::AlleleMatrix&, const qm::RowWeights&, uint32_t,
                           uint32_t) { return 1.0f; };
  genotype.estimateInBlock = [&](uint32_t, uint32_t, qm::AlleleMatrix&) {
    ++phasings;
    return true;
  };
  ScriptedTags tags;
  // Genotype data phased first is haplotype data here: not genotype mode.
  qm::BlockParams params = qmtest::Params_of(2);
  params.meanLdThreshold = 0.8f;
  const qm::BlockList list =
      qm::Partition_meanD(working, qm::RowWeights(4, 1.0f), params, tags.Evaluator(), genotype, io);
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 2}, {3, 3}}));
  EXPECT_EQ(phasings, 0);
}

TEST_F(MeanDBlocks, GenotypeModePhasesEachBlockBeforeItsTags) {
  // Genotype input with blocks first: |D'| from the genotype seam (here 0
  // between SNPs 2 and 3, 1 elsewhere, whatever the rows say), and each
  // block phased right before it is evaluated.
  qm::AlleleMatrix working = Matrix_of({"111", "111", "222", "222"});
  std::vector<std::string> events;
  qm::GenotypeSeam genotype;
  genotype.countDGeno = [](const qm::AlleleMatrix&, const qm::RowWeights&, uint32_t a,
                           uint32_t b) { return a == 2 && b == 3 ? 0.0f : 1.0f; };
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
  qm::BlockParams params = qmtest::Params_of(2);
  params.meanLdThreshold = 0.8f;
  params.genotypeMode = true;
  const qm::BlockList list =
      qm::Partition_meanD(working, qm::RowWeights(4, 1.0f), params, evaluate, genotype, io);
  // After SNP 3: (1 + 0 + 1) / 3 = 2/3 < 0.8.
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 2}, {3, 3}}));
  EXPECT_EQ(events,
            (std::vector<std::string>{"phase 1-2", "tags 1-2", "phase 3-3", "tags 3-3"}));
}

TEST_F(MeanDBlocks, FailedTagSearchStillLeavesTheBlock) {
  ScriptedLd ld;
  ScriptedTags tags;
  tags.defaultTags = -1;
  const qm::BlockList list = qm::Partition_meanD_by(2, 0.8f, ld.Measure(), {}, tags.Evaluator(), io);
  EXPECT_EQ(Blocks_of(list), (std::vector<Span>{{1, 2}}));
  EXPECT_EQ(list.tagTotal, 0u);
}

}  // namespace
