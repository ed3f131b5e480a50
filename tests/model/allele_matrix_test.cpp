#include "model/allele_matrix.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

// A matrix of 70 rows crosses two word boundaries per column; cells written
// by rows, by columns and one at a time must read back the same.
TEST(PackedMatrix, RowsColumnsAndCellsAgree) {
  constexpr uint32_t kRows = 70, kSnps = 5;
  auto code = [](uint32_t r, uint32_t j) { return static_cast<uint8_t>((r * 7 + j * 3) % 4); };
  AlleleMatrix byRows, byColumns, byCells(kRows, kSnps);
  for (uint32_t r = 0; r < kRows; ++r) {
    std::vector<uint8_t> row;
    for (uint32_t j = 1; j <= kSnps; ++j) row.push_back(code(r, j));
    byRows.appendRow(row);
  }
  for (uint32_t j = 1; j <= kSnps; ++j) {
    std::vector<uint8_t> column;
    for (uint32_t r = 0; r < kRows; ++r) column.push_back(code(r, j));
    byColumns.appendColumn(column);
  }
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t j = 1; j <= kSnps; ++j) byCells.set(r, j, code(r, j));

  EXPECT_EQ(byRows.haplotypeCount(), kRows);
  EXPECT_EQ(byRows.snpCount(), kSnps);
  EXPECT_EQ(byColumns.wordsPerColumn(), 3u);
  for (uint32_t r = 0; r < kRows; ++r)
    for (uint32_t j = 1; j <= kSnps; ++j) ASSERT_EQ(byRows.cell(r, j), code(r, j)) << r << "," << j;
  EXPECT_TRUE(byRows == byColumns);
  EXPECT_TRUE(byRows == byCells);

  // Overwriting a cell leaves its neighbours alone.
  byCells.set(33, 2, 3);
  EXPECT_EQ(byCells.cell(33, 2), 3);
  EXPECT_EQ(byCells.cell(32, 2), code(32, 2));
  EXPECT_EQ(byCells.cell(34, 2), code(34, 2));
  EXPECT_EQ(byCells.cell(33, 1), code(33, 1));
}

TEST(PackedMatrix, KeepColumnsSelectsInOrder) {
  AlleleMatrix matrix(3, 4);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t j = 1; j <= 4; ++j) matrix.set(r, j, static_cast<uint8_t>(j % 4));
  const std::vector<uint32_t> keep{2, 4};
  const AlleleMatrix kept = matrix.keepColumns(keep);
  EXPECT_EQ(kept.snpCount(), 2u);
  EXPECT_EQ(kept.cell(1, 1), 2);
  EXPECT_EQ(kept.cell(2, 2), 0);
}

// Ten thousand haplotypes by 500,000 SNPs take about 1.25 GB at two bits a cell.
TEST(PackedMatrix, TwoBitsPerCell) {
  AlleleMatrix matrix(10000, 1000);
  EXPECT_EQ(matrix.packedBytes(), 313u * 8u * 1000u);
}

}  // namespace
}  // namespace qm
