// The compact store's shared steps: the M step's sums of several orders
// walked together.
#include "infer/compact_steps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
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

// Walks side by side, as the phasing streams them: up to four at once, and
// a walk that ends leaves its place to the next order while the others go
// on from where they stand. Every order gets its own sums bit for bit,
// whatever walks beside it and wherever the others end.
TEST(SumWalks, SideBySideEachOrderGetsItsOwnSumsBitForBit) {
  uint64_t state = 5;
  const std::vector<std::pair<uint32_t, uint32_t>> shapes = {
      {1, 1}, {3, 40}, {12, 500}, {0, 0}, {7, 3000}, {40, 20}, {2, 0}};
  for (size_t count = 1; count <= 9; ++count) {
    for (size_t first = 0; first < shapes.size(); ++first) {
      std::vector<Walk> orders;
      for (size_t j = 0; j < count; ++j) {
        const auto [runs, longest] = shapes[(first + 3 * j) % shapes.size()];
        orders.push_back(Random_walk(state, runs, longest));
      }
      std::vector<std::vector<double>> runWeight(count, std::vector<double>{9.0});
      std::vector<double> total(count, -1.0);
      struct Lane {
        size_t order;
        qm::SumWalk walk;
      };
      std::vector<Lane> lanes;
      size_t next = 0;
      for (;;) {
        while (next < count && lanes.size() < qm::kSumsTogether) {
          const qm::RunSums sums{&orders[next].runStart, orders[next].order.data(),
                                 orders[next].weight.data(), &runWeight[next]};
          lanes.push_back({next, qm::Start_walk(sums)});
          ++next;
        }
        if (lanes.empty()) break;
        std::vector<qm::SumWalk*> walks;
        for (Lane& lane : lanes) walks.push_back(&lane.walk);
        qm::Walk_until_one_ends(walks);
        for (size_t i = 0; i < lanes.size();) {
          if (!qm::Walk_ended(lanes[i].walk)) {
            ++i;
            continue;
          }
          total[lanes[i].order] = lanes[i].walk.total;
          lanes.erase(lanes.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      for (size_t j = 0; j < count; ++j) {
        std::vector<double> alone;
        const double expected = qm::Sum_runs(orders[j].runStart, orders[j].order.data(),
                                             orders[j].weight.data(), alone);
        EXPECT_EQ(std::bit_cast<uint64_t>(total[j]), std::bit_cast<uint64_t>(expected))
            << count << " orders, order " << j;
        EXPECT_EQ(runWeight[j], alone) << count << " orders, order " << j;
      }
    }
  }
}

}  // namespace
