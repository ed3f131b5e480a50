#include "picture/genotype_pairs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "infer/two_locus.h"
#include "support/ceph_data.h"
#include "support/matrix_fixtures.h"

namespace {

// The CEU genotypes as working rows: subject i's two alleles on rows 2i and 2i+1.
bool Load_ceph_genotypes(qm::RowMatrix& matrix, uint32_t& m) {
  std::ifstream file(qmtest::Ceph_dir() / "ceph.geno.txt");
  if (!file) return false;
  std::string line;
  std::getline(file, line);  // SNP names
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string id;
    fields >> id;
    std::vector<int32_t> first(1, 0), second(1, 0);
    int32_t x = 0, y = 0;
    while (fields >> x >> y) {
      first.push_back(x);
      second.push_back(y);
    }
    matrix.rows.push_back(first);
    matrix.rows.push_back(second);
  }
  m = static_cast<uint32_t>(matrix.rows.size());
  qm::Pad_run_code_rows(matrix);
  return m > 0;
}

// The genotype route's |D'| is the blocks' Count_D_geno, bit for bit, on the
// CEU pairs up to 15 SNPs apart (the pairs the confidence-limit blocks look
// at most), and r-square stays within 0..1.
TEST(GenotypePairLd, EqualsCountDGenoOnCephPairs) {
  qm::RowMatrix matrix;
  uint32_t m = 0;
  if (!Load_ceph_genotypes(matrix, m)) GTEST_SKIP() << "bundled CEU data not found";
  const uint32_t n = static_cast<uint32_t>(matrix.rows[0].size() - 1);
  const qm::RowWeights weights(m, 1.0f);
  qmtest::ConsoleCapture console;
  uint32_t mismatches = 0, compared = 0;
  for (uint32_t a = 1; a <= n; ++a) {
    for (uint32_t b = a + 1; b <= std::min(n, a + 15); ++b) {
      const qm::PairLd ld = qm::Genotype_pair_ld(matrix, weights, m, a, b);
      ++compared;
      if (ld.dprime != qm::Count_D_geno(matrix, weights, m, a, b, console.io)) ++mismatches;
      EXPECT_GE(ld.r2, 0.0f);
      EXPECT_LE(ld.r2, 1.0f);
    }
  }
  EXPECT_GT(compared, 8000u);
  EXPECT_EQ(mismatches, 0u);
  // Columns outside the matrix measure 0.
  EXPECT_EQ(qm::Genotype_pair_ld(matrix, weights, m, 1, n + 1).dprime, 0.0f);
}

}  // namespace
