#include "model/allele_matrix.h"

#include <gtest/gtest.h>

#include <array>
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

// Keeping columns in place: the kept columns' cells in order over a column
// of three words, the shape, the bytes held, and appending a column after it
// (which must land after the kept ones, not after the old last column).
TEST(PackedMatrix, KeepColumnsInPlaceCompactsAndStillGrows) {
  constexpr uint32_t kRows = 70, kSnps = 6;
  auto code = [](uint32_t r, uint32_t j) { return static_cast<uint8_t>((r * 5 + j * 3 + r / 9) % 4); };
  const std::vector<std::vector<uint32_t>> cases{
      {1, 2, 3, 4, 5, 6}, {2, 4, 5}, {6}, {1}, {1, 3, 6}, {}};
  for (const std::vector<uint32_t>& keep : cases) {
    AlleleMatrix matrix;
    matrix.reserveColumns(kSnps);  // no rows yet: reserves nothing, harms nothing
    for (uint32_t j = 1; j <= kSnps; ++j) {
      std::vector<uint8_t> column;
      for (uint32_t r = 0; r < kRows; ++r) column.push_back(code(r, j));
      matrix.appendColumn(column);
    }
    const AlleleMatrix copied = matrix.keepColumns(keep);
    matrix.keepColumnsInPlace(keep);
    const uint32_t keptCount = static_cast<uint32_t>(keep.size());
    ASSERT_EQ(matrix.snpCount(), keptCount);
    EXPECT_EQ(matrix.haplotypeCount(), kRows);
    EXPECT_EQ(matrix.packedBytes(), keptCount * 3u * 8u);
    for (uint32_t k = 1; k <= keptCount; ++k)
      for (uint32_t r = 0; r < kRows; ++r)
        ASSERT_EQ(matrix.cell(r, k), code(r, keep[k - 1])) << "row " << r << " kept " << k;
    EXPECT_TRUE(matrix == copied);

    std::vector<uint8_t> added(kRows, kAllele2);
    added[69] = kAllele1;
    matrix.appendColumn(added);
    ASSERT_EQ(matrix.snpCount(), keptCount + 1);
    EXPECT_EQ(matrix.cell(0, keptCount + 1), kAllele2);
    EXPECT_EQ(matrix.cell(69, keptCount + 1), kAllele1);
    if (keptCount != 0) {
      EXPECT_EQ(matrix.cell(5, keptCount), code(5, keep.back()));
    }
  }
}

// Reserved columns are filled by appending without moving the storage.
TEST(PackedMatrix, ReservedColumnsAppendInPlace) {
  AlleleMatrix matrix(40, 0);
  matrix.reserveColumns(3);
  const std::vector<uint8_t> column(40, kAllele1);
  matrix.appendColumn(column);
  const uint64_t* first = matrix.columnWords(1).data();
  matrix.appendColumn(column);
  matrix.appendColumn(column);
  EXPECT_EQ(matrix.columnWords(1).data(), first);
  EXPECT_EQ(matrix.snpCount(), 3u);
  EXPECT_EQ(matrix.cell(39, 3), kAllele1);
}

// Ten thousand haplotypes by 500,000 SNPs take about 1.25 GB at two bits a cell.
TEST(PackedMatrix, TwoBitsPerCell) {
  AlleleMatrix matrix(10000, 1000);
  EXPECT_EQ(matrix.packedBytes(), 313u * 8u * 1000u);
}

// Code counts over a column whose rows end inside a word, next to a column
// of a wider matrix whose words are full: counted by hand (code = row mod 4
// over 70 rows: 18 of codes 0 and 1, 17 of codes 2 and 3).
TEST(PackedMatrix, CodeCountsStopAtTheLastRow) {
  AlleleMatrix matrix(70, 2);
  for (uint32_t r = 0; r < 70; ++r) {
    matrix.set(r, 1, static_cast<uint8_t>(r % 4));
    matrix.set(r, 2, 3);
  }
  EXPECT_EQ(matrix.codeCounts(1), (std::array<uint32_t, 4>{18, 18, 17, 17}));
  EXPECT_EQ(matrix.codeCounts(2), (std::array<uint32_t, 4>{0, 0, 0, 70}));
  AlleleMatrix full(64, 1);
  for (uint32_t r = 0; r < 64; ++r) full.set(r, 1, r < 10 ? 2 : 1);
  EXPECT_EQ(full.codeCounts(1), (std::array<uint32_t, 4>{0, 54, 10, 0}));
}

// A column handed in as packed words keeps the cells of the matrix's rows
// only (a reader's padding past the last row is cleared), and a column
// dropped again leaves the matrix as it was.
TEST(PackedMatrix, ColumnsGoInAsWordsAndComeOutAgain) {
  AlleleMatrix matrix(34, 0);  // two words a column, two cells in the second
  matrix.appendColumnWords(std::vector<uint64_t>{0x5555555555555555ull, ~uint64_t{0}});
  ASSERT_EQ(matrix.snpCount(), 1u);
  for (uint32_t r = 0; r < 32; ++r) EXPECT_EQ(matrix.cell(r, 1), 1u) << r;
  EXPECT_EQ(matrix.cell(32, 1), 3u);
  EXPECT_EQ(matrix.cell(33, 1), 3u);
  EXPECT_EQ(matrix.columnWords(1)[1], 0xFull);
  EXPECT_EQ(matrix.codeCounts(1), (std::array<uint32_t, 4>{0, 32, 0, 2}));
  const AlleleMatrix before = matrix;
  matrix.appendColumnWords(std::vector<uint64_t>{0, 2});
  EXPECT_EQ(matrix.cell(32, 2), 2u);
  matrix.dropLastColumn();
  EXPECT_EQ(matrix, before);
}

// A column replaced by words keeps its neighbours and no cell past the last
// row; a column that does not exist is left alone.
TEST(PackedMatrix, ColumnWordsReplaceOneColumn) {
  AlleleMatrix matrix(34, 0);
  matrix.appendColumnWords(std::vector<uint64_t>{0x5555555555555555ull, 0x5});
  matrix.appendColumnWords(std::vector<uint64_t>{0xAAAAAAAAAAAAAAAAull, 0xA});
  matrix.appendColumnWords(std::vector<uint64_t>{0x5555555555555555ull, 0x5});
  AlleleMatrix expected = matrix;
  for (uint32_t r = 0; r < 34; ++r) expected.set(r, 2, r % 2 == 0 ? 3 : 1);
  matrix.setColumnWords(2, std::vector<uint64_t>{0x7777777777777777ull, ~uint64_t{0} ^ 0x8});
  EXPECT_EQ(matrix, expected);
  EXPECT_EQ(matrix.columnWords(2)[1], 0x7ull);
  matrix.setColumnWords(4, std::vector<uint64_t>{0, 0});
  matrix.setColumnWords(0, std::vector<uint64_t>{0, 0});
  EXPECT_EQ(matrix, expected);
}

}  // namespace
}  // namespace qm
