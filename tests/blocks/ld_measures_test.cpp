#include "blocks/ld_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "blocks/block_fixtures.h"

namespace {

using qm::LdLimits;
using qm::PairClass;
using qmtest::Add_rows;
using qmtest::Matrix_of;

// Rows over two SNPs with the given number of rows in the cells A1B1, A1B2,
// A2B1 and A2B2.
qm::AlleleMatrix Two_snp_rows(uint32_t c11, uint32_t c12, uint32_t c21, uint32_t c22) {
  std::vector<std::string> rows;
  Add_rows(rows, "11", c11);
  Add_rows(rows, "12", c12);
  Add_rows(rows, "21", c21);
  Add_rows(rows, "22", c22);
  return Matrix_of(rows);
}

struct CountDCase {
  const char* name;
  std::vector<std::string> rows;
  float expected;
};

TEST(CountD, MatchesHandWorkedValues) {
  const std::vector<CountDCase> cases = {
      // Only A1B1 and A2B2: complete LD.
      {"two haplotypes", {"11", "11", "22", "22", "22"}, 1.0f},
      // All four cells equal: D is exactly 0, measured against the D <= 0 bound.
      {"no LD", {"11", "12", "21", "22"}, 0.0f},
      // f = 3/8, 1/8, 1/8, 3/8: D = 1/8, Dmax = 1/4.
      {"half", {"11", "11", "11", "12", "21", "22", "22", "22"}, 0.5f},
      // f = 1/2, 1/4, 0, 1/4: D = 1/8 > 0; the bound is min(3/4 x 1/2, 1/2 x 1/4) = 1/8.
      {"positive D, smaller bound", {"11", "11", "12", "22"}, 1.0f},
      // f = 1/4, 1/4, 1/2, 0: D = -1/8; bound min(1/2 x 3/4, 1/4 x 1/2) = 1/8.
      {"negative D", {"11", "12", "21", "21"}, 1.0f},
      // Codes 0 and 3 count as allele 1: these are the cells of "two haplotypes".
      {"missing and unphased as allele 1", {"11", "03", "30", "22", "22"}, 1.0f},
      // SNP B monomorphic: Dmax is 0, the answer 0 without a message.
      {"monomorphic", {"11", "21", "21", "11"}, 0.0f},
  };
  for (const CountDCase& c : cases) {
    SCOPED_TRACE(c.name);
    const qm::AlleleMatrix matrix = Matrix_of(c.rows);
    const uint32_t m = static_cast<uint32_t>(c.rows.size());
    std::ostringstream out, err;
    std::istringstream in;
    qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
    EXPECT_EQ(qm::Count_D(matrix, qm::RowWeights(m, 1.0f), 1, 2, io), c.expected);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(CountD, UsesRowWeights) {
  // Weight 3 on the A2B2 row and 0 on the discordant rows: complete LD.
  const qm::AlleleMatrix matrix = Matrix_of({"11", "22", "12", "21"});
  std::ostringstream out, err;
  std::istringstream in;
  qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
  EXPECT_EQ(qm::Count_D(matrix, {1.0f, 3.0f, 0.0f, 0.0f}, 1, 2, io), 1.0f);
}

TEST(CountD, NoWeightReportsAndAnswersZero) {
  const qm::AlleleMatrix matrix = Matrix_of({"11", "22"});
  std::ostringstream out, err;
  std::istringstream in;
  qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
  EXPECT_EQ(qm::Count_D(matrix, {0.00004f, 0.00004f}, 1, 2, io), 0.0f);
  EXPECT_EQ(out.str(), "wrong in Count_D!\n");
}

struct LimitsCase {
  const char* name;
  uint32_t c11, c12, c21, c22;
  uint32_t lower, upper;
  PairClass pairClass;
};

using ClassifyLd = qmtest::BlockTest;

TEST_F(ClassifyLd, HaplotypeLimitsOfTheWorkedExamples) {
  const std::vector<LimitsCase> cases = {
      {"50 A1B1 and 50 A2B2", 50, 0, 0, 50, 94, 100, PairClass::kStrongLd},
      {"5 rows in every cell", 5, 5, 5, 5, 0, 40, PairClass::kRecombination},
      // Large enough that single-precision likelihoods would all underflow.
      {"25 rows in every cell", 25, 25, 25, 25, 0, 19, PairClass::kRecombination},
  };
  for (const LimitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const qm::AlleleMatrix matrix = Two_snp_rows(c.c11, c.c12, c.c21, c.c22);
    const uint32_t m = c.c11 + c.c12 + c.c21 + c.c22;
    const LdLimits limits = qm::Limits_LD_hap(1, 2, matrix, qm::RowWeights(m, 1.0f));
    EXPECT_EQ(limits.lower, c.lower);
    EXPECT_EQ(limits.upper, c.upper);
    EXPECT_EQ(limits.pairClass, c.pairClass);
    EXPECT_EQ(qm::Classify_LD_hap(1, 2, matrix, qm::RowWeights(m, 1.0f)), c.pairClass);
  }
}

TEST_F(ClassifyLd, LargeSamplesStayInformative) {
  // 1000 rows of complete LD: the likelihood must not underflow to a flat
  // (non-informative) curve.
  const qm::AlleleMatrix matrix = Two_snp_rows(500, 0, 0, 500);
  EXPECT_EQ(qm::Classify_LD_hap(1, 2, matrix, qm::RowWeights(1000, 1.0f)),
            PairClass::kStrongLd);
}

TEST_F(ClassifyLd, ThresholdsAreComparedAsExactProducts) {
  // Upper limit 40 (5 rows in every cell). The float 0.4 lies slightly above
  // 0.4, so 40 is below 100 x 0.4f and the pair shows recombination; 0.39f
  // lies below 0.39, so 40 is not below 39.0 and the pair is non-informative.
  // With the fixed limit 0.9f an upper limit of 40 shows recombination.
  const qm::AlleleMatrix matrix = Two_snp_rows(5, 5, 5, 5);
  EXPECT_EQ(qm::Classify_LD_hap(1, 2, matrix, qm::RowWeights(20, 1.0f)),
            PairClass::kRecombination);
}

TEST_F(ClassifyLd, GenotypesWithNobodyTypedAtBothSnpsAreNonInformative) {
  // Individuals 0 and 1 are typed at A only, 2 and 3 at B only: every grid
  // point has the likelihood of empty data, L(0) = 1 and L(q) = 2, so the
  // cumulative share first passes 5% at q = 5 and 95% at q = 95.
  const qm::AlleleMatrix matrix =
      Matrix_of({"10", "20", "20", "10", "01", "02", "02", "01"});
  const LdLimits limits = qm::Limits_LD_geno(1, 2, matrix, qm::RowWeights(8, 1.0f));
  EXPECT_EQ(limits.lower, 4u);
  EXPECT_EQ(limits.upper, 95u);
  EXPECT_EQ(limits.pairClass, PairClass::kNonInformative);
  EXPECT_EQ(qm::Classify_LD_geno(1, 2, matrix, qm::RowWeights(8, 1.0f)),
            PairClass::kNonInformative);
}

TEST_F(ClassifyLd, HomozygousGenotypesInCompleteLdAreStrong) {
  // 25 individuals 11/11 and 25 individuals 22/22: each counts once (by the
  // weight of its first row) in class 0 or 8, whose probabilities are p11^2
  // and p22^2, so the likelihood is that of 50 haplotypes of each kind:
  // limits 94 and 100.
  std::vector<std::string> rows;
  Add_rows(rows, "11", 50);
  Add_rows(rows, "22", 50);
  const qm::AlleleMatrix matrix = Matrix_of(rows);
  const LdLimits limits = qm::Limits_LD_geno(1, 2, matrix, qm::RowWeights(100, 1.0f));
  EXPECT_EQ(limits.lower, 94u);
  EXPECT_EQ(limits.upper, 100u);
  EXPECT_EQ(limits.pairClass, PairClass::kStrongLd);
}

TEST_F(ClassifyLd, RowsShortOfTheColumnsAreNonInformative) {
  const qm::AlleleMatrix matrix = Matrix_of({"1", "2"});
  EXPECT_EQ(qm::Classify_LD_hap(1, 2, matrix, qm::RowWeights(2, 1.0f)),
            PairClass::kNonInformative);
  EXPECT_EQ(qm::Classify_LD_geno(1, 2, matrix, qm::RowWeights(2, 1.0f)),
            PairClass::kNonInformative);
}

}  // namespace

namespace {

// A random matrix of rows x snps whose columns have varied allele-2
// frequencies, some missing cells and some unphased (code 3) cells, and in
// which every column is partly copied from its left neighbour, so that pairs
// range from no LD to complete LD.
qm::AlleleMatrix Random_matrix(uint32_t rows, uint32_t snps, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  qm::AlleleMatrix matrix(rows, snps);
  for (uint32_t j = 1; j <= snps; ++j) {
    const double p = unit(random) < 0.2 ? 0.02 : unit(random);
    const double copy = unit(random);
    const double missing = unit(random) < 0.5 ? 0.0 : 0.05;
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t code = unit(random) < p ? qm::kAllele2 : qm::kAllele1;
      if (j > 1 && unit(random) < copy) code = matrix.cell(r, j - 1);
      if (unit(random) < missing) code = unit(random) < 0.5 ? qm::kMissingAllele : qm::kUnphasedAllele;
      matrix.set(r, j, code);
    }
  }
  return matrix;
}

// The same matrix with two more rows, missing at every SNP: one individual
// that is never typed. Given weight 0 they change no sum, but they take the
// measures off their unit-weight route onto the row-order sums.
qm::AlleleMatrix With_untyped_individual(const qm::AlleleMatrix& matrix) {
  qm::AlleleMatrix wider(matrix.haplotypeCount() + 2, matrix.snpCount());
  for (uint32_t j = 1; j <= matrix.snpCount(); ++j) {
    for (uint32_t r = 0; r < matrix.haplotypeCount(); ++r) wider.set(r, j, matrix.cell(r, j));
  }
  return wider;
}

}  // namespace

// The unit-weight route counts packed words; the general route adds weights
// row by row. Both must give the same bits for every pair, on haplotypes and
// on genotypes, with even and odd row counts and row counts that fill whole
// words or not.
TEST(LdMeasureRoutes, PopulationCountsAgreeWithRowSums) {
  for (const uint32_t rows : {7u, 64u, 95u, 180u, 1001u}) {
    SCOPED_TRACE(rows);
    const qm::AlleleMatrix matrix = Random_matrix(rows, 24, rows);
    const qm::AlleleMatrix wider = With_untyped_individual(matrix);
    const qm::RowWeights unit(rows, 1.0f);
    qm::RowWeights zeroTail(rows + 2, 1.0f);
    zeroTail[rows] = 0.0f;
    zeroTail[rows + 1] = 0.0f;
    std::ostringstream out, err;
    std::istringstream in;
    qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
    for (uint32_t a = 1; a <= matrix.snpCount(); ++a) {
      for (uint32_t b = a + 1; b <= matrix.snpCount(); ++b) {
        SCOPED_TRACE(testing::Message() << a << "," << b);
        EXPECT_EQ(qm::Count_D(matrix, unit, a, b, io), qm::Count_D(wider, zeroTail, a, b, io));
        const LdLimits hap = qm::Limits_LD_hap(a, b, matrix, unit);
        const LdLimits hapRows = qm::Limits_LD_hap(a, b, wider, zeroTail);
        EXPECT_EQ(hap.lower, hapRows.lower);
        EXPECT_EQ(hap.upper, hapRows.upper);
        EXPECT_EQ(hap.pairClass, hapRows.pairClass);
        const LdLimits geno = qm::Limits_LD_geno(a, b, matrix, unit);
        const LdLimits genoRows = qm::Limits_LD_geno(a, b, wider, zeroTail);
        EXPECT_EQ(geno.lower, genoRows.lower);
        EXPECT_EQ(geno.upper, genoRows.upper);
        EXPECT_EQ(geno.pairClass, genoRows.pairClass);
      }
    }
    EXPECT_EQ(out.str(), "");
  }
}

// The grid skips the exponential of scaled log-likelihoods below -746: the
// library's exp answers exactly 0 there, so the sums cannot change.
TEST(LdMeasureRoutes, ExpOfTheSkippedRangeIsZero) {
  for (const double x : {-746.0, -746.5, -800.0, -1e6}) EXPECT_EQ(std::exp(x), 0.0) << x;
  EXPECT_GT(std::exp(-745.0), 0.0);
}

namespace {

// The confidence limits as the rule states them, every one of the 201 grid
// points computed: from the cell counts of a pair of columns (haplotype cells
// or genotype classes of individuals typed at both, allele frequencies from
// every typed row).
struct ReferenceLimits {
  uint32_t lower = 200;
  uint32_t upper = 0;
};

template <typename LnL>
ReferenceLimits Reference_grid(float dPos, float dNeg, LnL lnL) {
  std::vector<double> values{lnL(0.0)};
  for (int q = 1; q <= 100; ++q) {
    values.push_back(lnL(q * 0.01 * dPos));
    values.push_back(lnL(-(q * 0.01 * dNeg)));
  }
  double top = values[0];
  for (const double v : values) top = v > top ? v : top;
  std::vector<double> mass{std::exp(values[0] - top)};
  for (int q = 1; q <= 100; ++q) {
    mass.push_back(std::exp(values[2 * q - 1] - top) + std::exp(values[2 * q] - top));
  }
  double total = 0.0;
  for (const double m : mass) total += m;
  ReferenceLimits limits;
  double cumulative = 0.0;
  for (int q = 0; q <= 100; ++q) {
    cumulative += mass[q] / total;
    if (limits.lower == 200 && cumulative > 0.05) limits.lower = q == 0 ? 0 : q - 1;
    if (cumulative > 0.95) {
      limits.upper = q;
      break;
    }
  }
  return limits;
}

double Clamped(double p) { return p < 1e-15 ? 5e-16 : p > 1.0 ? 1.0 : p; }

ReferenceLimits Reference_geno(const qm::AlleleMatrix& matrix, uint32_t a, uint32_t b) {
  std::array<float, 9> count{};
  float typedA = 0, firstA = 0, typedB = 0, firstB = 0;
  const uint32_t m = matrix.haplotypeCount();
  for (uint32_t r = 0; r < m; r += 2) {
    if (matrix.cell(r, a) == qm::kMissingAllele || matrix.cell(r, b) == qm::kMissingAllele) continue;
    uint32_t atA = matrix.cell(r, a) == qm::kAllele2, atB = matrix.cell(r, b) == qm::kAllele2;
    if (r + 1 < m) {
      atA += matrix.cell(r + 1, a) == qm::kAllele2;
      atB += matrix.cell(r + 1, b) == qm::kAllele2;
    }
    count[atA + 3 * atB] += 1.0f;
  }
  for (uint32_t r = 0; r < m; ++r) {
    if (matrix.cell(r, a) != qm::kMissingAllele) {
      typedA += 1.0f;
      if (matrix.cell(r, a) != qm::kAllele2) firstA += 1.0f;
    }
    if (matrix.cell(r, b) != qm::kMissingAllele) {
      typedB += 1.0f;
      if (matrix.cell(r, b) != qm::kAllele2) firstB += 1.0f;
    }
  }
  const float pA1 = firstA / typedA, pA2 = 1 - pA1, pB1 = firstB / typedB, pB2 = 1 - pB1;
  const float dPos = std::min(pA1 * pB2, pB1 * pA2);
  const float dNeg = std::min(pA1 * pB1, pA2 * pB2);
  const double a1 = pA1, b1 = pB1;
  return Reference_grid(dPos, dNeg, [&](double d) {
    const double r11 = a1 * b1 + d, r21 = b1 - r11, r12 = a1 - r11, r22 = 1.0 - r11 - r21 - r12;
    const double p11 = Clamped(r11), p21 = Clamped(r21), p12 = Clamped(r12), p22 = Clamped(r22);
    const double classP[9] = {p11 * p11,     2 * p11 * p21, p21 * p21,
                              2 * p11 * p12, 2 * p11 * p22 + 2 * p12 * p21,
                              2 * p21 * p22, p12 * p12,     2 * p12 * p22, p22 * p22};
    double lnL = 0.0;
    for (int g = 0; g < 9; ++g) {
      if (count[g] > 0) lnL += static_cast<double>(count[g]) * std::log(classP[g]);
    }
    return lnL;
  });
}

ReferenceLimits Reference_hap(const qm::AlleleMatrix& matrix, uint32_t a, uint32_t b) {
  std::array<float, 4> count{};
  const uint32_t m = matrix.haplotypeCount();
  for (uint32_t r = 0; r < m; ++r) {
    count[2 * (matrix.cell(r, a) == qm::kAllele2) + (matrix.cell(r, b) == qm::kAllele2)] += 1.0f;
  }
  std::array<float, 4> f{};
  for (int k = 0; k < 4; ++k) f[k] = count[k] / static_cast<float>(m);
  const float dPos = std::min((f[0] + f[1]) * (f[1] + f[3]), (f[0] + f[2]) * (f[2] + f[3]));
  const float dNeg = std::min((f[0] + f[1]) * (f[0] + f[2]), (f[1] + f[3]) * (f[2] + f[3]));
  const double a1 = f[0] + f[1], b1 = f[0] + f[2];
  return Reference_grid(dPos, dNeg, [&](double d) {
    double p[4];
    p[0] = a1 * b1 + d;
    p[1] = a1 - p[0];
    p[2] = b1 - p[0];
    p[3] = 1.0 - p[0] - p[1] - p[2];
    double lnL = 0.0;
    for (int k = 0; k < 4; ++k) {
      p[k] = Clamped(p[k]);
      if (p[k] < 1e-15 && count[k] < 1e-15) continue;
      lnL += static_cast<double>(count[k]) * std::log(p[k]);
    }
    return lnL;
  });
}

}  // namespace

// Large samples put most grid points far below the top, where the program
// leaves out their computation: the limits must be those of computing every
// point, for small and large samples and every kind of pair.
TEST(LdMeasureRoutes, LimitsAreThoseOfTheWholeGrid) {
  for (const uint32_t rows : {40u, 181u, 2000u, 6001u}) {
    SCOPED_TRACE(rows);
    const qm::AlleleMatrix matrix = Random_matrix(rows, 16, rows + 7);
    const qm::RowWeights unit(rows, 1.0f);
    for (uint32_t a = 1; a <= matrix.snpCount(); ++a) {
      for (uint32_t b = a + 1; b <= matrix.snpCount(); ++b) {
        SCOPED_TRACE(testing::Message() << a << "," << b);
        const ReferenceLimits geno = Reference_geno(matrix, a, b);
        const LdLimits genoGot = qm::Limits_LD_geno(a, b, matrix, unit);
        EXPECT_EQ(genoGot.lower, geno.lower);
        EXPECT_EQ(genoGot.upper, geno.upper);
        const ReferenceLimits hap = Reference_hap(matrix, a, b);
        const LdLimits hapGot = qm::Limits_LD_hap(a, b, matrix, unit);
        EXPECT_EQ(hapGot.lower, hap.lower);
        EXPECT_EQ(hapGot.upper, hap.upper);
      }
    }
  }
}

namespace {

// Two SNPs over `individuals` individuals (rows 2i and 2i+1), each row drawn
// from haplotype frequencies with allele-1 frequencies pA and pB and the given
// D' (signed), a share of cells missing.
qm::AlleleMatrix Linked_pair(uint32_t individuals, double pA, double pB, double dPrime,
                             double missing, std::mt19937& random) {
  const double dMax = dPrime > 0 ? std::min(pA * (1 - pB), (1 - pA) * pB)
                                 : std::min(pA * pB, (1 - pA) * (1 - pB));
  const double d = dPrime * dMax;
  const double f11 = pA * pB + d, f12 = pA - f11, f21 = pB - f11;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  qm::AlleleMatrix matrix(2 * individuals, 2);
  for (uint32_t r = 0; r < 2 * individuals; ++r) {
    const double u = unit(random);
    const uint8_t atA = u < f11 + f12 ? qm::kAllele1 : qm::kAllele2;
    const uint8_t atB = u < f11 || (u >= f11 + f12 && u < f11 + f12 + f21) ? qm::kAllele1 : qm::kAllele2;
    matrix.set(r, 1, unit(random) < missing ? qm::kMissingAllele : atA);
    matrix.set(r, 2, unit(random) < missing ? qm::kMissingAllele : atB);
  }
  return matrix;
}

}  // namespace

// Pairs of every strength of LD, rare and common alleles, small and large
// samples (where most grid points lie far below the top and are left out),
// with and without missing cells: the limits and classes are those of the
// whole grid, by either entry (weights checked per pair or once).
TEST(LdMeasureRoutes, LimitsAreThoseOfTheWholeGridOnLinkedPairs) {
  std::mt19937 random(97);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  uint32_t strong = 0, recombination = 0;
  for (uint32_t trial = 0; trial < 800; ++trial) {
    const uint32_t individuals = std::vector<uint32_t>{12, 60, 250, 1000, 3000}[trial % 5];
    const double pA = unit(random) < 0.2 ? 0.01 + 0.05 * unit(random) : 0.05 + 0.9 * unit(random);
    const double pB = unit(random) < 0.2 ? 0.01 + 0.05 * unit(random) : 0.05 + 0.9 * unit(random);
    const double dPrime = trial % 4 == 0 ? 1.0 : (unit(random) < 0.5 ? -1 : 1) * unit(random);
    const double missing = trial % 3 == 0 ? 0.03 : 0.0;
    const qm::AlleleMatrix matrix = Linked_pair(individuals, pA, pB, dPrime, missing, random);
    const qm::RowWeights weights(matrix.haplotypeCount(), 1.0f);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const ReferenceLimits geno = Reference_geno(matrix, 1, 2);
    const LdLimits genoGot = qm::Limits_LD_geno(1, 2, matrix, weights);
    EXPECT_EQ(genoGot.lower, geno.lower);
    EXPECT_EQ(genoGot.upper, geno.upper);
    EXPECT_EQ(qm::Classify_LD_geno(1, 2, matrix, weights, true), genoGot.pairClass);
    const ReferenceLimits hap = Reference_hap(matrix, 1, 2);
    const LdLimits hapGot = qm::Limits_LD_hap(1, 2, matrix, weights);
    EXPECT_EQ(hapGot.lower, hap.lower);
    EXPECT_EQ(hapGot.upper, hap.upper);
    EXPECT_EQ(qm::Classify_LD_hap(1, 2, matrix, weights, true), hapGot.pairClass);
    strong += genoGot.pairClass == PairClass::kStrongLd;
    recombination += genoGot.pairClass == PairClass::kRecombination;
  }
  // The draws reach both decided classes often.
  EXPECT_GT(strong, 50u);
  EXPECT_GT(recombination, 50u);
}

