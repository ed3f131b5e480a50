#include "capture/genotype_pair_bound.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "capture/genotype_two_locus.h"

namespace {

// Every pair of a random matrix of samples with missing calls, each column
// a noisy copy of the one before it (so that the pairs' r-squares run from
// 0 to 1) or a fresh one: at every best from below the tested range to 1,
// a pair passed over has an estimate below the best, and any other gets
// the estimate itself, bit for bit. Many pairs are passed over.
TEST(GenotypePairBound, PassesOverOnlyPairsBelowTheBest) {
  std::mt19937 generator(31);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const uint32_t samples = 250, columns = 40;
  qm::AlleleMatrix matrix(2 * samples, columns);
  for (uint32_t c = 1; c <= columns; ++c) {
    const bool fresh = c == 1 || c % 7 == 0;
    const double p = 0.05 + 0.9 * unit(generator);
    const double noise = 0.02 * (c % 5);
    for (uint32_t r = 0; r < 2 * samples; ++r) {
      uint8_t code = unit(generator) < p ? 2 : 1;
      if (!fresh && unit(generator) >= noise) code = matrix.cell(r, c - 1) == 0 ? code : matrix.cell(r, c - 1);
      if (unit(generator) < 0.02) code = 0;
      matrix.set(r, c, code);
    }
  }
  const auto planes = std::make_shared<const qm::GenotypePlanes>(qm::Make_genotype_planes(matrix, 2));
  const auto r2Unless = qm::Genotype_r2_unless_below(planes, 2);
  uint64_t passed = 0, kept = 0;
  for (const double best : {0.005, 0.05, 0.3, 0.8, 0.95, 1.0}) {
    for (uint32_t a = 1; a <= columns; ++a) {
      for (uint32_t b = a + 1; b <= columns; ++b) {
        const double r2 = qm::Two_locus_r2(qm::Genotype_table(*planes, a, b));
        const double got = r2Unless(a, b, best);
        if (got < 0.0) {
          EXPECT_LT(r2, best) << a << " " << b << " " << best;
          ++passed;
        } else {
          EXPECT_EQ(got, r2) << a << " " << b << " " << best;
          kept += r2 >= best;
        }
      }
    }
  }
  EXPECT_GT(passed, 1000u);
  EXPECT_GT(kept, 50u);
}

}  // namespace
