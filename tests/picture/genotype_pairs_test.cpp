#include "picture/genotype_pairs.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/allele_matrix.h"

namespace {

// Subjects homozygous at both SNPs have a known phase, so the engine's
// frequencies are the counts: four 1-1, four 2-2 and two 1-2 haplotypes give
// f11 = 0.4, f12 = 0.2, f21 = 0, f22 = 0.4; D = 0.16 equals its bound
// min(0.6 x 0.6, 0.4 x 0.4), so |D'| = 1, and r-square = 0.16^2 / (0.6 x 0.4 x
// 0.4 x 0.6) = 4/9.
TEST(GenotypePairLd, HomozygousSubjectsGiveCountedFrequencies) {
  const std::vector<std::vector<uint8_t>> subjects = {
      {1, 1}, {1, 1}, {2, 2}, {2, 2}, {1, 2}};  // alleles at SNP 1 and SNP 2, both rows alike
  qm::AlleleMatrix matrix;
  for (const std::vector<uint8_t>& subject : subjects) {
    matrix.appendRow(subject);
    matrix.appendRow(subject);
  }
  const qm::RowWeights weights(matrix.haplotypeCount(), 1.0f);
  const qm::PairLd ld = qm::Genotype_pair_ld(matrix, weights, 1, 2);
  EXPECT_FLOAT_EQ(ld.dprime, 1.0f);
  EXPECT_NEAR(ld.r2, 4.0 / 9.0, 1e-6);
  // Columns outside the matrix measure 0.
  EXPECT_EQ(qm::Genotype_pair_ld(matrix, weights, 1, 3).dprime, 0.0f);
}

}  // namespace
