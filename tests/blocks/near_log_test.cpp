#include "blocks/near_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The confidence-limit proof rests on this bound: Near_log stays within
// kNearLogError of the library's logarithm over every positive normal double,
// at the ends and edges of the table's parts as well as in between.
TEST(NearLog, WithinItsBoundOfTheLibraryLog) {
  const qm::NearLogTable& table = qm::Near_log_table();
  std::vector<double> values = {std::numeric_limits<double>::min(), 2.5e-31, 5e-16, 1e-15,
                                0.5, 1.0, 2.0, 4.0, std::numeric_limits<double>::max()};
  for (int part = 0; part <= 256; ++part) {
    const double edge = 1.0 + part / 256.0;
    values.push_back(edge);
    values.push_back(std::nextafter(edge, 0.0));
    values.push_back(std::nextafter(edge, 3.0));
    values.push_back(edge * 0x1p-900);
    values.push_back(edge * 0x1p1000);
  }
  std::mt19937_64 random(4242);
  std::uniform_real_distribution<double> exponent(-1020.0, 1020.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) values.push_back(std::exp2(exponent(random)));
  for (int i = 0; i < 200000; ++i) values.push_back(unit(random) * 4.0 + 1e-300);
  double worst = 0.0;
  for (const double x : values) {
    const double difference = std::fabs(qm::Near_log(table, x) - std::log(x));
    worst = std::max(worst, difference);
    ASSERT_LE(difference, qm::kNearLogError) << x;
  }
  // The bound is not loose by orders of magnitude either (values near the
  // largest exponents differ by rounding of about 1e-13).
  EXPECT_GT(worst, qm::kNearLogError / 100);
}

}  // namespace
