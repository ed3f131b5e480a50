#include "capture/genotype_frequency_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "capture/genotype_two_locus.h"

namespace {

// Every pair of a random matrix of samples with missing calls at rates up
// to a half, columns of allele frequencies from 0 to 1: a pair ruled out by
// the counts alone has a table whose bound is below the limit, at limits
// from 0.1 to 1; and the counts do rule out many pairs, most of all those
// of frequencies far apart.
TEST(GenotypeFrequencyBound, RulesOutOnlyPairsWhoseTableBoundFallsShort) {
  std::mt19937 generator(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const uint32_t samples = 300, columns = 60;
  qm::AlleleMatrix matrix(2 * samples, columns);
  for (uint32_t c = 1; c <= columns; ++c) {
    const double p = c <= 4 ? (c - 1) / 3.0 : unit(generator);
    const double missing = c % 10 == 0 ? 0.5 : c % 3 == 0 ? 0.1 : 0.01;
    for (uint32_t s = 0; s < samples; ++s) {
      const bool absent = unit(generator) < missing;
      for (uint32_t r = 2 * s; r < 2 * s + 2; ++r) {
        matrix.set(r, c, absent ? 0 : unit(generator) < p ? 2 : 1);
      }
    }
  }
  const qm::GenotypePlanes planes = qm::Make_genotype_planes(matrix, 2);
  const std::vector<qm::ColumnDoses> doses = qm::Column_doses(planes, 3);
  ASSERT_EQ(doses.size(), columns);
  // The loose ranges (against the column missing most within three columns
  // on each side) rule out only pairs of those windows that the pair's own
  // counts rule out, and still a fifth of them (the fixture misses a tenth or
  // half of the samples at every third and tenth column).
  std::vector<qm::ColumnSpan> windows(columns);
  for (uint32_t c = 1; c <= columns; ++c) windows[c - 1] = {c > 3 ? c - 3 : 1, std::min(c + 3, columns)};
  const std::vector<qm::LooseRange> loose = qm::Loose_ranges(doses, samples, windows);
  uint64_t ruledOut = 0, short_of = 0, nearOut = 0, looseOut = 0;
  for (const double limit : {0.1, 0.5, 0.8, 0.95, 1.0}) {
    for (uint32_t a = 1; a <= columns; ++a) {
      for (uint32_t b = 1; b <= columns; ++b) {
        const double bound = qm::Two_locus_r2_bound(qm::Genotype_table(planes, a, b));
        const bool out = qm::Frequencies_rule_out(doses[a - 1], doses[b - 1], samples, limit);
        if (out) {
          EXPECT_LT(bound, limit) << a << " " << b << " " << limit;
        }
        const bool near = a + 3 >= b && b + 3 >= a;
        const bool looseRules = near && qm::Loose_rule_out(loose[a - 1], loose[b - 1], limit);
        if (looseRules) {
          EXPECT_TRUE(out) << a << " " << b << " " << limit;
        }
        ruledOut += out;
        short_of += bound < limit;
        nearOut += near && out;
        looseOut += looseRules;
      }
    }
  }
  EXPECT_GT(ruledOut, short_of / 2);
  EXPECT_GT(looseOut, nearOut / 5);
  // Counts by hand: column 1 is all allele 1, so every pair with it is out.
  EXPECT_EQ(doses[0].copies, 0u);
  EXPECT_TRUE(qm::Frequencies_rule_out(doses[0], doses[5], samples, 0.1));
  // A column against itself never is.
  EXPECT_FALSE(qm::Frequencies_rule_out(doses[5], doses[5], samples, 0.99));
}

}  // namespace
