// The process-wide generator: its stated first values, and skipping draws.
#include "base/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(Random, FirstValuesFromTheStartingState) {
  qm::Reset_random();
  std::vector<int> values;
  for (int i = 0; i < 5; ++i) values.push_back(qm::Next_rand15());
  EXPECT_EQ(values, (std::vector<int>{16838, 5758, 10113, 17515, 31051}));
}

// Skipping n draws leaves the generator where n calls leave it, also over
// many periods of the low bits and past 2^32 draws' worth of doubling.
TEST(Random, SkippingDrawsEqualsMakingThem) {
  for (const uint64_t n : {0ull, 1ull, 2ull, 3ull, 4ull, 255ull, 1000ull, 65537ull, 1000003ull}) {
    qm::Reset_random();
    for (uint64_t i = 0; i < n; ++i) qm::Next_rand15();
    std::vector<int> made;
    for (int i = 0; i < 3; ++i) made.push_back(qm::Next_rand15());
    qm::Reset_random();
    qm::Skip_random(n);
    std::vector<int> skipped;
    for (int i = 0; i < 3; ++i) skipped.push_back(qm::Next_rand15());
    EXPECT_EQ(skipped, made) << n;
  }
  // The state has period 2^32: skipping a whole period changes nothing.
  qm::Reset_random();
  qm::Skip_random(7);
  const int seventh = qm::Next_rand15();
  qm::Reset_random();
  qm::Skip_random((uint64_t{1} << 32) + 7);
  EXPECT_EQ(qm::Next_rand15(), seventh);
  qm::Reset_random();
}

}  // namespace
