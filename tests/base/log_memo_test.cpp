#include "base/log_memo.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Recurring and new arguments in a mixed order, more of them than the table
// has slots (so slots are taken over): every answer is std::log's own bits.
TEST(LogMemo, AnswersAreThoseOfStdLog) {
  qm::Log_memo memo;
  std::vector<double> values{1.0, 0.5, 0.25, 1e-300, 0.999999999, 2.0};
  for (int k = 1; k <= 3000; ++k) values.push_back(1.0 / (1.0 + k * 0.37));
  uint64_t state = 7;
  for (int step = 0; step < 60000; ++step) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double x = values[(state >> 33) % values.size()];
    ASSERT_EQ(std::bit_cast<uint64_t>(memo(x)), std::bit_cast<uint64_t>(std::log(x))) << x;
  }
}

}  // namespace
