#include <gtest/gtest.h>

#include <sstream>

#include "base/console.h"
#include "io/minor_filter.h"

namespace qm {
namespace {

// A matrix whose column j holds the codes given for SNP j.
AlleleMatrix Columns(const std::vector<std::vector<uint8_t>>& snps, uint32_t /*m*/) {
  AlleleMatrix matrix;
  for (const std::vector<uint8_t>& codes : snps) matrix.appendColumn(codes);
  return matrix;
}

std::vector<uint32_t> Kept(const AlleleMatrix& matrix, uint32_t m, uint32_t /*n*/, float threshold) {
  std::istringstream in;
  std::ostringstream out, err;
  Console console(in, out, err);
  ConsoleObserver io(console);
  KeptSnps kept;
  Filter_MINOR(matrix, RowWeights(m, 1.0f), threshold, {}, kept, io);
  return kept.inputNumbers;
}

TEST(MinorFilter, StrictThresholdsOnTheObservedAlleles) {
  // SNP 1: 1 of 10 is allele 2 (minor frequency 0.1); SNP 2 monomorphic;
  // SNP 3: alleles 1 and 2 with eight missing cells (0.5); SNP 4: nothing observed;
  // SNP 5: 1 of 10 is allele 1.
  const AlleleMatrix matrix = Columns({{1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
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

TEST(MinorFilter, KeptSnpsCarryTheirRecords) {
  std::istringstream in;
  std::ostringstream out, err;
  Console console(in, out, err);
  ConsoleObserver io(console);
  const AlleleMatrix matrix = Columns({{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 2, 1, 1}}, 4);
  const SnpRecords snps = {{"rs1", "22", 100, "A", "G"}, {"rs2", "22", 200, "C", "T"},
                           {"rs3", "22", 300, "G", "T"}};
  KeptSnps kept;
  ASSERT_TRUE(Filter_MINOR(matrix, RowWeights(4, 1.0f), 0.05f, snps, kept, io));
  EXPECT_EQ(kept.inputNumbers, (std::vector<uint32_t>{2, 3}));
  ASSERT_EQ(kept.records.size(), 2u);
  EXPECT_EQ(kept.records[0].name, "rs2");
  EXPECT_EQ(kept.records[1].position, 300);
  EXPECT_EQ(kept.input(2), 3u);
}

TEST(MinorFilter, NoRowsIsRefused) {
  std::istringstream in;
  std::ostringstream out, err;
  Console console(in, out, err);
  ConsoleObserver io(console);
  const AlleleMatrix matrix;
  KeptSnps kept;
  EXPECT_FALSE(Filter_MINOR(matrix, RowWeights(), 0.05f, {}, kept, io));
  EXPECT_EQ(kept.count(), 0u);
  EXPECT_EQ(out.str(), "wrong in Filter_MINOR!\n");
}

}  // namespace
}  // namespace qm
