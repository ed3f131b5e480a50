// The window fill-in made in the working matrix itself fills the alleles the
// fill-in from a whole copy of the matrix fills, with the same transcript,
// over several runs of columns and rows whose known cells lie far apart.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "base/console.h"
#include "impute/window_fill.h"

namespace qm {
namespace {

// rows x columns of haplotypes copied from four founders with 5% changed,
// missingRate of the cells missing and half as many unphased pairs; row 5 is
// known at two SNPs only (too few known neighbours) and row 9 at every
// 97th SNP (its walks reach far to both sides, across runs).
AlleleMatrix Gappy_matrix(uint32_t rows, uint32_t columns, double missingRate, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::vector<uint8_t>> founders(4, std::vector<uint8_t>(columns));
  for (auto& founder : founders) {
    for (uint8_t& code : founder) code = unit(random) < 0.5 ? kAllele1 : kAllele2;
  }
  AlleleMatrix matrix(rows, columns);
  for (uint32_t r = 0; r < rows; ++r) {
    const auto& founder = founders[random() % founders.size()];
    for (uint32_t j = 1; j <= columns; ++j) {
      uint8_t code = founder[j - 1];
      if (unit(random) < 0.05) code = code == kAllele1 ? kAllele2 : kAllele1;
      if (unit(random) < missingRate) code = kMissingAllele;
      if (r == 5 && j != 3 && j != columns - 2) code = kMissingAllele;
      if (r == 9 && j % 97 != 0) code = kMissingAllele;
      matrix.set(r, j, code);
    }
  }
  for (uint32_t r = 10; r + 1 < rows; r += 2) {
    for (uint32_t j = 1; j <= columns; ++j) {
      if (unit(random) < missingRate / 2) {
        matrix.set(r, j, kUnphasedAllele);
        matrix.set(r + 1, j, kUnphasedAllele);
      }
    }
  }
  return matrix;
}

TEST(WindowFillInPlace, FillsAsTheFillFromAWholeCopy) {
  struct Case {
    uint32_t rows, columns;  // shape (512 rows: a page holds 32 columns)
    double missingRate;      // share of cells missing
    int32_t W;               // window width
    unsigned threads;        // threads of the estimates
  };
  // 512 x 3000 at 15% holds some 350,000 missing cells: six runs of columns.
  const Case cases[] = {{512, 3000, 0.15, 4, 1}, {512, 3000, 0.15, 10, 3},
                        {300, 700, 0.3, 1, 2}, {64, 200, 0.05, 200, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << ", W " << c.W << ", "
                                    << c.threads << " threads");
    const AlleleMatrix read = Gappy_matrix(c.rows, c.columns, c.missingRate, c.rows + c.columns);
    std::istringstream in;
    std::ostringstream out, err, inPlaceOut, inPlaceErr;
    Console io(in, out, err), inPlaceIo(in, inPlaceOut, inPlaceErr);
    ConsoleObserver observer(io), inPlaceObserver(inPlaceIo);
    Reset_next_random();
    AlleleMatrix expected = read;
    ASSERT_TRUE(Fill_window(read, expected, c.W, observer, c.threads));
    Reset_next_random();
    AlleleMatrix working = read;
    ASSERT_TRUE(Fill_window_in_place(working, c.W, inPlaceObserver, c.threads));
    EXPECT_TRUE(working == expected);
    EXPECT_EQ(inPlaceOut.str(), out.str());
    if (c.W > 2) {
      EXPECT_NE(out.str(), "");  // row 5 has too few known neighbours
    }
  }
}

TEST(WindowFillInPlace, RefusesAWidthThatDoesNotFit) {
  for (const int32_t W : {0, -2, 11}) {
    AlleleMatrix working(4, 10);
    const AlleleMatrix before = working;
    std::istringstream in;
    std::ostringstream out, err;
    Console io(in, out, err);
    io.waits = false;
    ConsoleObserver observer(io);
    EXPECT_FALSE(Fill_window_in_place(working, W, observer)) << W;
    EXPECT_TRUE(working == before) << W;
    EXPECT_EQ(out.str().find("wrong window!"), 0u) << W;
  }
}

}  // namespace
}  // namespace qm
