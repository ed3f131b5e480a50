// The bounds of |D'| read from a few likelihood points against the whole
// 101-point grid, on random genotype tables and haplotype counts of every
// size and strength of LD (among them the tables whose genotype likelihood
// has two maxima), and the blocks they give against those of the grid.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "blocks/plink_blocks.h"
#include "blocks/plink_pair_scan.h"
#include "blocks/two_locus_mle.h"

namespace {

using qm::PlinkPairBounds;

// Whether two bounds answer alike every question the block rule asks: the
// upper bound against 0.90 and 0.98, and, when it reaches 0.98, the lower
// bound against 0.51, 0.70, 0.71 and 0.81.
bool Same_answers(const PlinkPairBounds& x, const PlinkPairBounds& y) {
  for (uint32_t limit : {90u, 98u}) {
    if ((x.upper >= limit) != (y.upper >= limit)) return false;
  }
  if (x.upper < 98) return true;
  for (uint32_t limit : {51u, 70u, 71u, 81u}) {
    if ((x.lower >= limit) != (y.lower >= limit)) return false;
  }
  return true;
}

// A genotype table of `samples` samples from haplotype frequencies drawn at
// random: allele frequencies anywhere in 0..1 and D anywhere in its range,
// D' near 1 for a share of the tables; a missing share leaves samples out.
std::array<uint32_t, 9> Random_table(std::mt19937_64& random, uint32_t samples) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double pa = 0.02 + 0.96 * unit(random), pb = 0.02 + 0.96 * unit(random);
  const double low = std::max(-pa * pb, -(1 - pa) * (1 - pb));
  const double high = std::min(pa * (1 - pb), (1 - pa) * pb);
  double dprime = unit(random);
  if (unit(random) < 0.4) dprime = 1.0 - 0.2 * unit(random) * unit(random);
  const double d = unit(random) < 0.5 ? dprime * high : dprime * low;
  const std::array<double, 4> h{pa * pb + d, pa * (1 - pb) - d, (1 - pa) * pb - d,
                                (1 - pa) * (1 - pb) + d};
  std::discrete_distribution<int> haplotype(h.begin(), h.end());
  std::array<uint32_t, 9> table{};
  for (uint32_t s = 0; s < samples; ++s) {
    const int x = haplotype(random), y = haplotype(random);
    // Haplotype k carries allele 2 at the first SNP when k >= 2, at the
    // second when k is odd.
    const uint32_t first = (x >= 2) + (y >= 2), second = (x & 1) + (y & 1);
    ++table[3 * first + second];
  }
  return table;
}

TEST(PlinkPairScan, GenotypeTablesAnswerAsTheWholeGrid) {
  std::mt19937_64 random(20270103);
  uint32_t early = 0, classes = 0, strong = 0, nearLimit = 0;
  for (uint32_t samples : {5u, 12u, 30u, 60u, 150u, 400u, 1000u, 3000u}) {
    for (int i = 0; i < 6000; ++i) {
      const std::array<uint32_t, 9> table = Random_table(random, samples);
      const PlinkPairBounds full = qm::Plink_genotype_bounds(table);
      const PlinkPairBounds fast = qm::Plink_genotype_bounds_early(table);
      ASSERT_TRUE(Same_answers(full, fast))
          << samples << " samples, table " << i << ": grid " << full.lower << "/" << full.upper
          << ", early " << fast.lower << "/" << fast.upper;
      // Bounds not given as the least of a class (historical
      // recombination, an upper bound in 0.90..0.97, or one of 0.98 with
      // the highest lower limit reached) are the grid's own.
      const auto is = [&fast](const PlinkPairBounds& given) {
        return fast.lower == given.lower && fast.upper == given.upper;
      };
      const bool recombination = is({0, qm::kPlinkScanRecombinationUpper});
      bool givenClass = is(qm::kPlinkScanMiddleBounds);
      for (uint32_t lower : {0u, 51u, 70u, 71u, 81u}) givenClass = givenClass || is({lower, 98});
      if (!recombination && !givenClass) {
        ASSERT_EQ(full.lower, fast.lower) << samples << " samples, table " << i;
        ASSERT_EQ(full.upper, fast.upper) << samples << " samples, table " << i;
      }
      early += recombination;
      classes += givenClass;
      strong += full.upper >= 98 && full.lower >= 71;
      // Upper bounds next to 0.90, where the tail bound is too loose and
      // the twelve top points decide.
      nearLimit += full.upper >= 87 && full.upper <= 92;
    }
  }
  // Both kinds of pair were put to the test many times.
  EXPECT_GT(early, 1000u);
  EXPECT_GT(classes, 1000u);
  EXPECT_GT(strong, 1000u);
  EXPECT_GT(nearLimit, 1000u) << nearLimit;
}

// Tables whose likelihood in the A1B1 frequency has two maxima: many double
// heterozygotes and both SNPs near a frequency of one half, with the known
// haplotypes split evenly between the two phases.
TEST(PlinkPairScan, TablesWithTwoMaximaAnswerAsTheWholeGrid) {
  uint32_t twoMaxima = 0;
  for (uint32_t doubleHets = 20; doubleHets <= 400; doubleHets += 20) {
    for (uint32_t side = 0; side <= 60; side += 3) {
      for (uint32_t corner = 0; corner <= 30; corner += 5) {
        const std::array<uint32_t, 9> table{corner, side, corner + 1, side, doubleHets,
                                            side + 2, corner, side, corner};
        const PlinkPairBounds full = qm::Plink_genotype_bounds(table);
        const PlinkPairBounds fast = qm::Plink_genotype_bounds_early(table);
        ASSERT_TRUE(Same_answers(full, fast)) << doubleHets << " " << side << " " << corner;
        // Two maxima show as two minima of the distance to |D'| 0.5 being
        // far from the MLE: counted loosely, by an MLE at an end.
        const qm::FrequencyLd ld = qm::Ld_of_frequencies(qm::Two_locus_mle(table));
        twoMaxima += std::fabs(ld.dprime) > 0.9;
      }
    }
  }
  EXPECT_GT(twoMaxima, 0u);
}

// A maximum at D = 0 (double heterozygotes split evenly: 2 n12 n21 = h (n11
// - n12 - n21) with no A2B2 known) comes as rounding noise of either sign:
// both readings take the same side of the grid.
TEST(PlinkPairScan, ADOfRoundingNoiseIsReadOnTheSameSide) {
  for (const std::array<double, 3> known : {std::array<double, 3>{12, 2, 2}, {40, 5, 7}, {200, 9, 10}}) {
    qm::PairHaplotypeCounts counts;
    counts.known = {known[0], known[1], known[2], 0.0};
    counts.doubleHets = 2.0 * known[1] * known[2] / (known[0] - known[1] - known[2]);
    const double total = known[0] + known[1] + known[2] + 2.0 * counts.doubleHets;
    const double a = (known[0] + known[1] + counts.doubleHets) / total;
    const double b = (known[0] + known[2] + counts.doubleHets) / total;
    for (double noise : {-1e-13, -1e-16, 0.0, 1e-16, 1e-13, 1e-11}) {
      // Frequencies at D = noise with the allele frequencies a and b.
      const double x = a * b + noise;
      const std::array<double, 4> f{x, a - x, b - x, 1.0 - a - b + x};
      const PlinkPairBounds full = qm::Plink_pair_bounds(counts, f);
      const PlinkPairBounds fast = qm::Plink_pair_bounds_early(counts, f);
      EXPECT_TRUE(Same_answers(full, fast)) << known[0] << " " << noise << ": grid " << full.lower
                                            << "/" << full.upper << ", early " << fast.lower << "/"
                                            << fast.upper;
    }
  }
}

TEST(PlinkPairScan, HaplotypeCountsAnswerAsTheWholeGrid) {
  std::mt19937_64 random(7);
  for (uint32_t haplotypes : {4u, 20u, 100u, 1000u, 8000u}) {
    for (int i = 0; i < 4000; ++i) {
      const std::array<uint32_t, 9> table = Random_table(random, haplotypes / 2);
      // The known haplotypes of the table's samples, a double heterozygote
      // split evenly.
      const qm::PairHaplotypeCounts counts = qm::Counts_of_genotypes(table);
      std::array<double, 4> known = counts.known;
      known[0] += counts.doubleHets;
      known[3] += counts.doubleHets;
      ASSERT_TRUE(Same_answers(qm::Plink_haplotype_bounds(known),
                               qm::Plink_haplotype_bounds_early(known)))
          << haplotypes << " " << i;
    }
  }
}

// The blocks of random stretches of tables read both ways are the same.
TEST(PlinkPairScan, BlocksAreThoseOfTheWholeGrid) {
  std::mt19937_64 random(11);
  const uint32_t n = 300;
  std::vector<std::array<uint32_t, 9>> tables(static_cast<size_t>(n) * n);
  for (auto& table : tables) table = Random_table(random, 200);
  std::vector<int64_t> positions(n);
  for (uint32_t c = 0; c < n; ++c) positions[c] = 1000 + 1500 * c;
  const auto ranges = [&](bool early, uint32_t threads) {
    const qm::PairBoundsOf bounds = [&](uint32_t a, uint32_t b) {
      const auto& table = tables[static_cast<size_t>(a - 1) * n + (b - 1)];
      return early ? qm::Plink_genotype_bounds_early(table) : qm::Plink_genotype_bounds(table);
    };
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const qm::ColumnRange& r : qm::Plink_block_ranges(n, positions, {}, bounds, 30, true, threads)) {
      out.emplace_back(r.first, r.last);
    }
    return out;
  };
  const auto grid = ranges(false, 1);
  EXPECT_FALSE(grid.empty());
  EXPECT_EQ(ranges(true, 1), grid);
  EXPECT_EQ(ranges(true, 4), grid);
}

}  // namespace
