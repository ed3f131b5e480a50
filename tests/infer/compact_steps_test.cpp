// The compact store's shared steps: the M step's sums of several orders
// walked together.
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

// Every order gets its own sums bit for bit, whatever walks beside it and
// wherever the others end: one to six orders of many shapes.
TEST(SumRunsTogether, EachOrderGetsItsOwnSumsBitForBit) {
  uint64_t state = 5;
  const std::vector<std::pair<uint32_t, uint32_t>> shapes = {
      {1, 1}, {3, 40}, {12, 500}, {0, 0}, {7, 3000}, {40, 20}, {2, 0}};
  for (size_t count = 1; count <= 6; ++count) {
    for (size_t first = 0; first < shapes.size(); ++first) {
      std::vector<Walk> walks;
      for (size_t j = 0; j < count; ++j) {
        const auto [runs, longest] = shapes[(first + 3 * j) % shapes.size()];
        walks.push_back(Random_walk(state, runs, longest));
      }
      std::vector<std::vector<double>> runWeight(count, std::vector<double>{9.0});
      std::vector<qm::RunSums> sums;
      for (size_t j = 0; j < count; ++j) {
        sums.push_back({&walks[j].runStart, walks[j].order.data(), walks[j].weight.data(), &runWeight[j]});
      }
      std::vector<qm::RunSums*> sumsOf;
      for (qm::RunSums& each : sums) sumsOf.push_back(&each);
      qm::Sum_runs_together(sumsOf);
      for (size_t j = 0; j < count; ++j) {
        std::vector<double> alone;
        const double total = qm::Sum_runs(walks[j].runStart, walks[j].order.data(),
                                          walks[j].weight.data(), alone);
        EXPECT_EQ(std::bit_cast<uint64_t>(sums[j].total), std::bit_cast<uint64_t>(total))
            << count << " orders, order " << j;
        EXPECT_EQ(runWeight[j], alone) << count << " orders, order " << j;
      }
    }
  }
}

}  // namespace
