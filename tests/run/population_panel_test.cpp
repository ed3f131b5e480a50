// The joint tag search of several populations on small random blocks: the
// exact search's set reaches the threshold in every population and no
// smaller set of the allowed SNPs does (every subset is tried), with SNPs
// that must be tags and SNPs that never are; its lower bound never exceeds
// it; the greedy set reaches whenever some set does.
#include <gtest/gtest.h>

#include "base/stage_observer.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/population_panel.h"
#include "tags/population_scores.h"

namespace {

// A splitmix64 step, so that the blocks are the same on every machine.
uint64_t Next(uint64_t& state) {
  state += 0x9E3779B97F4A7C15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Rows of two populations drawn as mosaics of a few founders each, sharing
// the first founder, over snpCount SNPs: blocks of real LD, with SNPs that
// are rare or monomorphic in one population.
qm::AlleleMatrix Two_population_block(uint64_t seed, uint32_t rowsEach, uint32_t snpCount,
                                      std::vector<int32_t>& rowPopulation) {
  uint64_t state = seed;
  std::vector<std::vector<uint8_t>> founders(5, std::vector<uint8_t>(snpCount));
  for (auto& founder : founders) {
    for (auto& allele : founder) allele = static_cast<uint8_t>(1 + Next(state) % 2);
  }
  qm::AlleleMatrix matrix(2 * rowsEach, snpCount);
  rowPopulation.assign(2 * rowsEach, 0);
  for (uint32_t r = 0; r < 2 * rowsEach; ++r) {
    const uint32_t population = r < rowsEach ? 0 : 1;
    rowPopulation[r] = static_cast<int32_t>(population);
    // Population 0 draws on founders 0-2, population 1 on 0, 3 and 4.
    const uint32_t pick = static_cast<uint32_t>(Next(state) % 3);
    const uint32_t founder = pick == 0 ? 0 : population == 0 ? pick : pick + 2;
    for (uint32_t s = 1; s <= snpCount; ++s) {
      uint8_t allele = founders[founder][s - 1];
      if (Next(state) % 16 == 0) allele = allele == 1 ? 2 : 1;
      matrix.set(r, s, allele);
    }
  }
  return matrix;
}

TEST(JointSearch, TheExactSetIsTheSmallestThatReachesInEveryPopulation) {
  qm::SilentObserver quiet;
  const uint32_t snpCount = 10;
  uint32_t blocksWithTags = 0;
  uint32_t greedyLarger = 0;  // blocks where the greedy set is not the smallest
  for (const qm::TagCriterion criterion : {qm::TagCriterion::kCoverage, qm::TagCriterion::kDiversity,
                                           qm::TagCriterion::kRSquare, qm::TagCriterion::kCapture}) {
    for (uint64_t seed = 1; seed <= 16; ++seed) {
      SCOPED_TRACE("criterion " + std::to_string(static_cast<int>(criterion)) + ", seed " + std::to_string(seed));
      std::vector<int32_t> rowPopulation;
      const qm::AlleleMatrix matrix = Two_population_block(seed, 20, snpCount, rowPopulation);
      qm::SnpRecords snps(snpCount);
      const std::vector<uint32_t> inputs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
      const std::vector<qm::PopulationView> views = qm::Make_population_views(
          matrix, rowPopulation, {"A", "B"}, snps, {}, inputs, qm::MafRule{0.05, false}, criterion == qm::TagCriterion::kCapture, 1);
      ASSERT_EQ(views.size(), 2u);
      qm::JointProblem problem;
      problem.rule = qm::JointRule{criterion, 0.8f};
      // Every third block has a required SNP and a ruled-out one.
      const bool panel = seed % 3 == 0;
      if (panel) problem.forced = {2};
      for (uint32_t c = 1; c <= snpCount; ++c) {
        if (panel && (c == 2 || c == 5)) continue;
        problem.allowed.push_back(c);
      }
      std::vector<uint32_t> every = problem.forced;
      every.insert(every.end(), problem.allowed.begin(), problem.allowed.end());
      for (const qm::PopulationView& view : views) {
        problem.populations.push_back(qm::Population_block(view, problem.rule, 1, snpCount, every));
      }
      const auto reaches_all = [&](const std::vector<uint32_t>& tags) {
        for (const qm::PopulationBlock& block : problem.populations) {
          if (!qm::Population_reaches(qm::Population_value(block, problem.rule, tags, quiet),
                                      problem.rule)) {
            return false;
          }
        }
        return true;
      };
      // Every subset of the allowed SNPs, with the forced ones.
      size_t smallest = SIZE_MAX;
      for (uint32_t mask = 0; mask < (1u << problem.allowed.size()); ++mask) {
        std::vector<uint32_t> tags = problem.forced;
        for (size_t i = 0; i < problem.allowed.size(); ++i) {
          if ((mask >> i) & 1u) tags.push_back(problem.allowed[i]);
        }
        if (tags.size() < smallest && reaches_all(tags)) smallest = tags.size();
      }
      const qm::JointAnswer exact = qm::Joint_search(problem, quiet);
      EXPECT_FALSE(exact.limited);
      if (smallest == SIZE_MAX) {
        EXPECT_FALSE(exact.reached);
        continue;
      }
      EXPECT_TRUE(exact.reached);
      EXPECT_TRUE(reaches_all(exact.tags));
      EXPECT_EQ(exact.tags.size(), smallest);
      EXPECT_LE(exact.lowerBound, exact.tags.size());
      for (const uint32_t c : problem.forced) {
        EXPECT_TRUE(std::find(exact.tags.begin(), exact.tags.end(), c) != exact.tags.end());
      }
      if (panel) {
        EXPECT_TRUE(std::find(exact.tags.begin(), exact.tags.end(), 5u) == exact.tags.end());
      }
      problem.greedy = true;
      const qm::JointAnswer greedy = qm::Joint_search(problem, quiet);
      EXPECT_TRUE(greedy.reached);
      EXPECT_TRUE(reaches_all(greedy.tags));
      EXPECT_GE(greedy.tags.size(), smallest);
      if (smallest > problem.forced.size()) ++blocksWithTags;
      if (greedy.tags.size() > smallest) ++greedyLarger;
    }
  }
  // The blocks are not all trivial.
  EXPECT_GT(blocksWithTags, 40u);
  // And the greedy search alone would not pass.
  EXPECT_GT(greedyLarger, 0u);
}

// A search stopped by its node limit keeps the greedy set, marked limited.
TEST(JointSearch, ANodeLimitKeepsTheGreedySet) {
  qm::SilentObserver quiet;
  std::vector<int32_t> rowPopulation;
  const qm::AlleleMatrix matrix = Two_population_block(5, 20, 7, rowPopulation);
  const qm::SnpRecords snps(7);
  const std::vector<qm::PopulationView> views = qm::Make_population_views(
      matrix, rowPopulation, {"A", "B"}, snps, {}, {1, 2, 3, 4, 5, 6, 7}, qm::MafRule{0.05, false}, false, 1);
  qm::JointProblem problem;
  problem.rule = qm::JointRule{qm::TagCriterion::kRSquare, 0.99f};
  problem.allowed = {1, 2, 3, 4, 5, 6, 7};
  for (const qm::PopulationView& view : views) {
    problem.populations.push_back(qm::Population_block(view, problem.rule, 1, 7, problem.allowed));
  }
  problem.greedy = true;
  const qm::JointAnswer greedy = qm::Joint_search(problem, quiet);
  problem.greedy = false;
  problem.nodeLimit = 1;
  const qm::JointAnswer limited = qm::Joint_search(problem, quiet);
  ASSERT_TRUE(limited.limited);
  EXPECT_EQ(limited.tags, greedy.tags);
}

}  // namespace
