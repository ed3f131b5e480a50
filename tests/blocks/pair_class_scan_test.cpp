#include "blocks/pair_class_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "blocks/ld_measures.h"
#include "model/allele_matrix.h"
#include "model/weights.h"

namespace qm {
namespace {

// A likelihood of made-up shape: the highest of a few parabolas in the
// signed D' (D over dPos above 0, over dNeg below), so that the mass can sit
// anywhere on the grid, in one peak or two, narrow or wide. Its bound over a
// stretch is each parabola's largest value there, exact.
struct ParabolaModel {
  struct Peak {
    double center;     // signed D' of the top
    double height;     // log-likelihood at the top
    double curvature;  // fall per squared unit of D'
  };
  double dPos = 0.3;
  double dNeg = 0.2;
  std::vector<Peak> peaks;
  double weightSum = 100.0;
  bool provable = true;

  double x_of(double d) const { return d >= 0 ? d / dPos : d / dNeg; }
  double at(double x) const {
    double best = -1e300;
    for (const Peak& p : peaks) best = std::max(best, p.height - p.curvature * (x - p.center) * (x - p.center));
    return best;
  }
  double nearLnL(double d, const NearLogTable&) const { return at(x_of(d)); }
  double upperBound(double dLow, double dHigh, const NearLogTable&) const {
    const double xLow = x_of(dLow), xHigh = x_of(dHigh);
    double best = -1e300;
    for (const Peak& p : peaks) {
      const double x = std::clamp(p.center, xLow, xHigh);
      best = std::max(best, p.height - p.curvature * (x - p.center) * (x - p.center));
    }
    return best;
  }
};

// The class as the rule reads it: all 201 points, the cumulative share in
// order, the lower limit the point before it first passes 5%, the upper the
// point where it first passes 95%; strong at lower >= 70 and upper >= 99
// (the single-precision 0.98 lies above 0.98), recombination below 90.
PairClass Rule_class(const ParabolaModel& model) {
  std::vector<double> lnPos(101), lnNeg(101);
  double top = model.at(0.0);
  for (int q = 1; q <= 100; ++q) {
    lnPos[q] = model.nearLnL(q * 0.01 * model.dPos, {});
    lnNeg[q] = model.nearLnL(-(q * 0.01 * model.dNeg), {});
    top = std::max({top, lnPos[q], lnNeg[q]});
  }
  std::vector<double> mass(101);
  mass[0] = std::exp(model.at(0.0) - top);
  double total = mass[0];
  for (int q = 1; q <= 100; ++q) {
    mass[q] = std::exp(lnPos[q] - top) + std::exp(lnNeg[q] - top);
    total += mass[q];
  }
  int lower = 200, upper = 200;
  double cumulative = 0.0;
  for (int q = 0; q <= 100; ++q) {
    cumulative += mass[q] / total;
    if (lower == 200 && cumulative > 0.05) lower = q == 0 ? 0 : q - 1;
    if (cumulative > 0.95) {
      upper = q;
      break;
    }
  }
  if (lower >= 70 && upper >= 99) return PairClass::kStrongLd;
  if (upper < 90) return PairClass::kRecombination;
  return PairClass::kNonInformative;
}

// Likelihoods of every shape: one or two peaks anywhere from D' = -1 to 1,
// from nearly flat to far narrower than a grid step. Whenever the scan
// answers, its class is the rule's; it answers for nearly all, and every
// class comes up.
TEST(PairClassScan, ClassOfEveryShapeIsTheRules) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const ClassCuts cuts;
  uint32_t answered = 0, strong = 0, recombination = 0, other = 0;
  constexpr uint32_t kTrials = 40000;
  for (uint32_t trial = 0; trial < kTrials; ++trial) {
    ParabolaModel model;
    model.dPos = 0.01 + 0.24 * unit(random);
    model.dNeg = 0.01 + 0.24 * unit(random);
    const int peakCount = trial % 3 == 0 ? 2 : 1;
    for (int k = 0; k < peakCount; ++k) {
      // Tops often near the thresholds and at the ends of the grid.
      const double center = trial % 5 == 0 ? 2.0 * unit(random) - 1.0
                                           : (unit(random) < 0.2 ? -1 : 1) * (0.6 + 0.45 * unit(random));
      model.peaks.push_back({center, -5.0 * k * unit(random), std::pow(10.0, 4.5 * unit(random))});
    }
    PairClass got = PairClass::kNonInformative;
    if (!Class_scanned(static_cast<float>(model.dPos), static_cast<float>(model.dNeg), model, cuts, got)) continue;
    // The grid is formed from the float bounds the scan is given.
    model.dPos = static_cast<float>(model.dPos);
    model.dNeg = static_cast<float>(model.dNeg);
    const PairClass expected = Rule_class(model);
    ASSERT_EQ(got, expected) << "trial " << trial;
    ++answered;
    strong += got == PairClass::kStrongLd;
    recombination += got == PairClass::kRecombination;
    other += got == PairClass::kNonInformative;
  }
  EXPECT_GT(answered, kTrials * 99 / 100);
  EXPECT_GT(strong, 1000u);
  EXPECT_GT(recombination, 1000u);
  EXPECT_GT(other, 1000u);
}

// A model the limits' proof does not take (negative weight, a frequency
// outside 0..1) or bounds of D that are not finite: no answer.
TEST(PairClassScan, UnprovableModelsAreLeftToTheLimits) {
  ParabolaModel model;
  model.peaks.push_back({0.0, 0.0, 100.0});
  PairClass got = PairClass::kStrongLd;
  model.provable = false;
  EXPECT_FALSE(Class_scanned(0.3f, 0.2f, model, ClassCuts{}, got));
  model.provable = true;
  EXPECT_FALSE(Class_scanned(std::nanf(""), 0.2f, model, ClassCuts{}, got));
  EXPECT_EQ(got, PairClass::kStrongLd);
  EXPECT_TRUE(Class_scanned(0.3f, 0.2f, model, ClassCuts{}, got));
  EXPECT_EQ(got, PairClass::kRecombination);
}

// Two SNPs over `individuals` individuals (rows 2i, 2i+1), rows drawn from
// haplotype frequencies of the given allele-1 frequencies and signed D',
// some cells missing.
AlleleMatrix Pair_of(uint32_t individuals, double pA, double pB, double dPrime, double missing,
                     std::mt19937& random) {
  const double dMax = dPrime > 0 ? std::min(pA * (1 - pB), (1 - pA) * pB)
                                 : std::min(pA * pB, (1 - pA) * (1 - pB));
  const double f11 = pA * pB + dPrime * dMax, f12 = pA - f11, f21 = pB - f11;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  AlleleMatrix matrix(2 * individuals, 2);
  for (uint32_t r = 0; r < 2 * individuals; ++r) {
    const double u = unit(random);
    const bool a1 = u < f11 + f12;
    const bool b1 = u < f11 || (u >= f11 + f12 && u < f11 + f12 + f21);
    matrix.set(r, 1, unit(random) < missing ? kMissingAllele : (a1 ? kAllele1 : kAllele2));
    matrix.set(r, 2, unit(random) < missing ? kMissingAllele : (b1 ? kAllele1 : kAllele2));
  }
  return matrix;
}

// Real pairs, with D' mostly where the limits fall near the thresholds (0.6
// to 1, and 1 itself) and samples from a dozen to thousands: the class of the scan is the
// class of the limits, from genotypes and from haplotypes.
TEST(PairClassScan, ClassOfRealPairsIsTheLimitsClass) {
  std::mt19937 random(31);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  uint32_t strong = 0, recombination = 0, other = 0;
  for (uint32_t trial = 0; trial < 3000; ++trial) {
    const uint32_t individuals = std::vector<uint32_t>{12, 40, 150, 600, 2500}[trial % 5];
    const double pA = 0.03 + 0.94 * unit(random);
    const double pB = 0.03 + 0.94 * unit(random);
    const double size = trial % 4 == 0 ? unit(random) : trial % 4 == 1 ? 1.0 : 0.6 + 0.4 * unit(random);
    const double dPrime = (unit(random) < 0.3 ? -1 : 1) * size;
    const AlleleMatrix matrix = Pair_of(individuals, pA, pB, dPrime, trial % 3 == 0 ? 0.05 : 0.0, random);
    const RowWeights weights(matrix.haplotypeCount(), 1.0f);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const PairClass geno = Classify_LD_geno(1, 2, matrix, weights, true);
    EXPECT_EQ(geno, Limits_LD_geno(1, 2, matrix, weights).pairClass);
    EXPECT_EQ(Classify_LD_hap(1, 2, matrix, weights, true), Limits_LD_hap(1, 2, matrix, weights).pairClass);
    strong += geno == PairClass::kStrongLd;
    recombination += geno == PairClass::kRecombination;
    other += geno == PairClass::kNonInformative;
  }
  EXPECT_GT(strong, 200u);
  EXPECT_GT(recombination, 200u);
  EXPECT_GT(other, 200u);
}

}  // namespace
}  // namespace qm
