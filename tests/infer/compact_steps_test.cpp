// The compact store's shared steps: the M step's sums of two orders walked
// together.
#include "infer/compact_steps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

struct Walk {
  std::vector<uint32_t> runStart;
  std::vector<uint32_t> order;
  std::vector<double> weight;
};

// Runs of random lengths (some empty, at the start and the end too) over
// weights of every size, so that the sums round differently in every order.
Walk Random_walk(uint64_t& state, uint32_t runs, uint32_t longest) {
  const auto next = [&state](uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % bound);
  };
  Walk walk;
  for (uint32_t w = 0; w < 50; ++w) {
    walk.weight.push_back(static_cast<double>(next(1u << 30) + 1) / static_cast<double>(1u << (next(30) + 1)));
  }
  walk.runStart.push_back(0);
  for (uint32_t r = 0; r < runs; ++r) {
    const uint32_t length = next(4) == 0 ? 0 : next(longest + 1);
    for (uint32_t k = 0; k < length; ++k) walk.order.push_back(next(50));
    walk.runStart.push_back(static_cast<uint32_t>(walk.order.size()));
  }
  if (runs == 0) walk.runStart.clear();
  return walk;
}

TEST(SumRunsPair, EachOrderGetsItsOwnSumsBitForBit) {
  uint64_t state = 5;
  const std::vector<std::pair<uint32_t, uint32_t>> shapes = {
      {1, 1}, {3, 40}, {12, 500}, {0, 0}, {7, 3000}, {40, 20}, {2, 0}};
  for (const auto& [runsA, longestA] : shapes) {
    for (const auto& [runsB, longestB] : shapes) {
      const Walk a = Random_walk(state, runsA, longestA);
      const Walk b = Random_walk(state, runsB, longestB);
      std::vector<double> aloneA;
      std::vector<double> aloneB;
      const double totalA = qm::Sum_runs(a.runStart, a.order.data(), a.weight.data(), aloneA);
      const double totalB = qm::Sum_runs(b.runStart, b.order.data(), b.weight.data(), aloneB);
      std::vector<double> pairedA = {9.0};
      std::vector<double> pairedB;
      qm::RunSums sumsA{&a.runStart, a.order.data(), a.weight.data(), &pairedA};
      qm::RunSums sumsB{&b.runStart, b.order.data(), b.weight.data(), &pairedB};
      qm::Sum_runs_pair(sumsA, sumsB);
      EXPECT_EQ(std::bit_cast<uint64_t>(sumsA.total), std::bit_cast<uint64_t>(totalA));
      EXPECT_EQ(std::bit_cast<uint64_t>(sumsB.total), std::bit_cast<uint64_t>(totalB));
      EXPECT_EQ(pairedA, aloneA) << runsA << " runs against " << runsB;
      EXPECT_EQ(pairedB, aloneB) << runsB << " runs against " << runsA;
    }
  }
}

}  // namespace
