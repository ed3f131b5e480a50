#include <gtest/gtest.h>

#include <sstream>

#include "io/minor_filter.h"

namespace qm {
namespace {

// A matrix whose column j holds the codes given for SNP j.
RowMatrix Columns(const std::vector<std::vector<int32_t>>& snps, uint32_t m) {
  RowMatrix matrix;
  matrix.rows.assign(m, std::vector<int32_t>(snps.size() + 1, 0));
  for (size_t j = 0; j < snps.size(); ++j) {
    for (uint32_t r = 0; r < m; ++r) matrix.rows[r][j + 1] = snps[j][r];
  }
  Pad_run_code_rows(matrix);
  return matrix;
}

std::vector<uint32_t> Kept(const RowMatrix& matrix, uint32_t m, uint32_t n, float threshold) {
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  KeptSnps kept;
  uint32_t count = 0;
  Filter_MINOR(matrix, RowWeights(m, 1.0f), m, n, threshold, kept, count, io);
  return std::vector<uint32_t>(kept.begin() + 1, kept.begin() + 1 + count);
}

TEST(MinorFilter, StrictThresholdsOnTheObservedAlleles) {
  // SNP 1: 1 of 10 is allele 2 (minor frequency 0.1); SNP 2 monomorphic;
  // SNP 3: alleles 1 and 2 with eight missing cells (0.5); SNP 4: nothing observed;
  // SNP 5: 1 of 10 is allele 1.
  const RowMatrix matrix = Columns({{1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
                                       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                       {1, 2, 0, 0, 0, 0, 0, 0, 0, 0},
                                       {0, 3, 0, 3, 0, 0, 0, 0, 0, 0},
                                       {2, 2, 2, 2, 2, 2, 2, 2, 2, 1}},
                                      10);
  EXPECT_EQ(Kept(matrix, 10, 5, 0.0f), (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(Kept(matrix, 10, 5, 0.05f), (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(Kept(matrix, 10, 5, 0.1f), (std::vector<uint32_t>{3}));
  EXPECT_EQ(Kept(matrix, 10, 5, 0.5f), (std::vector<uint32_t>{}));
  // The option form carries the added 0.00001.
  EXPECT_EQ(Kept(matrix, 10, 5, static_cast<float>(0.1 + 0.00001)), (std::vector<uint32_t>{3}));
}

TEST(MinorFilter, NoRowsIsRefused) {
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  RowMatrix matrix;
  Pad_run_code_rows(matrix);
  KeptSnps kept;
  uint32_t count = 7;
  EXPECT_FALSE(Filter_MINOR(matrix, RowWeights(), 0, 0, 0.05f, kept, count, io));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(out.str(), "wrong in Filter_MINOR!\n");
}

}  // namespace
}  // namespace qm
