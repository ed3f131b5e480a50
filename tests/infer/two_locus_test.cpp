// |D'| between two SNPs of unphased genotype rows.
#include "infer/two_locus.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "infer/em_engine.h"
#include "support/matrix_fixtures.h"

namespace {

using qmtest::Matrix_of;
using qmtest::ConsoleCapture;

float D_prime(const std::vector<std::string>& rows, ConsoleCapture& capture) {
  const qm::AlleleMatrix working = Matrix_of(rows);
  float dprime = -1.0f;
  EXPECT_TRUE(qm::Is_ok(
      qm::Count_D_geno(working, qm::RowWeights(rows.size(), 1.0f), 1, 2, capture.observer, dprime)));
  return dprime;
}

TEST(CountDGeno, ValuesFromEstimatedTwoLocusFrequencies) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;  // rows 2i and 2i+1: subject i
    float expected;
    float tolerance;
  };
  const std::vector<Case> cases = {
      // Only 1-1 and 2-2 occur: D equals its bound exactly. The odd seventh
      // row belongs to no subject and is left out.
      {"complete", {"11", "11", "22", "22", "11", "11", "21"}, 1.0f, 0.0f},
      // Each haplotype 0.25: D = 0.
      {"independent", {"11", "11", "12", "12", "21", "21", "22", "22"}, 0.0f, 0.0f},
      // f11 = 0.2, f12 = 0.4, f21 = 0.2, f22 = 0.2: D = -0.04 against the
      // negative bound min(0.6 x 0.4, 0.4 x 0.6) = 0.24.
      {"negative",
       {"12", "12", "12", "12", "21", "21", "11", "11", "22", "22"},
       1.0f / 6.0f,
       1e-6f},
      // The doubly heterozygous subject is phased 11/22 by the others.
      {"phased by EM", {"11", "11", "22", "22", "12", "21"}, 1.0f, 1e-6f},
      // Every subject doubly heterozygous: both phasings stay at 0.5, D = 0.
      {"all double heterozygotes", {"11", "22", "12", "21", "21", "12"}, 0.0f, 0.0f},
      // SNP b monomorphic: the bound is 0.
      {"monomorphic", {"11", "21", "21", "21"}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ConsoleCapture capture;
    EXPECT_NEAR(D_prime(c.rows, capture), c.expected, c.tolerance) << c.what;
    EXPECT_EQ(capture.out.str() + capture.err.str(), "") << c.what;
  }
}

TEST(CountDGeno, FailuresReportAndReturnTheirValue) {
  struct Case {
    const char* what;
    qm::RowWeights weights;
    uint32_t m;  // rows of the matrix
    uint32_t a;
    uint32_t b;
    float expected;
    qm::StatusCode code;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"weights sum to 0", {0, 0, 0, 0}, 4, 1, 2, 0.0f, qm::StatusCode::kOk, "wrong in Count_D!\n", ""},
      {"column beyond the rows", {1, 1, 1, 1}, 4, 1, 3, 0.0f, qm::StatusCode::kOk, "", "wrong in Count_D!\n"},
      {"column 0", {1, 1, 1, 1}, 4, 0, 2, 0.0f, qm::StatusCode::kOk, "", "wrong in Count_D!\n"},
      {"more rows than weights", {1, 1}, 4, 1, 2, 0.0f, qm::StatusCode::kOk, "", "wrong in Count_D!\n"},
      {"no subject", {1, 1, 1, 1}, 1, 1, 2, 0.0f, qm::StatusCode::kOutOfMemory, "", "Insufficient memory\n"},
  };
  for (const Case& c : cases) {
    ConsoleCapture capture;
    std::vector<std::string> rows = {"11", "22", "12", "21"};
    rows.resize(c.m);
    const qm::AlleleMatrix working = Matrix_of(rows);
    float dprime = -1.0f;
    EXPECT_EQ(qm::Count_D_geno(working, c.weights, c.a, c.b, capture.observer, dprime).code, c.code)
        << c.what;
    EXPECT_EQ(dprime, c.expected) << c.what;
    EXPECT_EQ(capture.out.str(), c.out) << c.what;
    EXPECT_EQ(capture.err.str(), c.err) << c.what;
  }
}

}  // namespace
