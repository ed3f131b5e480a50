// The screen of rows missing at most SNPs and the choice of route: which rows
// and samples stay at each share, row by row or sample by sample, across the
// words of the packed columns; which samples' phase is known; the words of
// the warning; the called-allele counts.
#include "engine/sample_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/matrix_fixtures.h"

namespace {

using qmtest::Matrix_of;
using qmtest::Rows_of;

// Three samples over four SNPs: sample 0 has a complete first row and a
// second row missing at 3 SNPs (a haploid chromosome's), sample 1 both rows
// missing at 2 SNPs (exactly half), sample 2 both rows missing everywhere.
const std::vector<std::string> kRows = {"1212", "1000", "1200", "2100", "0000", "0000"};

TEST(SampleScreen, KeepsRowsAndSamplesByTheShareMissing) {
  const qm::AlleleMatrix rows = Matrix_of(kRows);
  struct Case {
    const char* name;
    std::vector<uint8_t> byRow;
    double share;
    std::vector<uint32_t> keptRows;
    std::vector<uint32_t> rowSample;
    uint32_t leftOut, samplesLeftOut, halved;
  };
  const std::vector<Case> cases = {
      // 3/4 > 0.5 drops sample 0's second row; 2/4 is not above 0.5.
      {"row by row at one half", {1, 1, 1}, 0.5, {0, 2, 3}, {0, 1, 1}, 3, 1, 1},
      // As a genotype sample 0 is missing at 3 of 4 SNPs: out with both rows.
      {"sample by sample at one half", {0, 0, 0}, 0.5, {2, 3}, {0, 0}, 4, 2, 0},
      {"a share of 1 keeps everything", {1, 1, 1}, 1.0, {0, 1, 2, 3, 4, 5}, {0, 0, 1, 1, 2, 2}, 0, 0, 0},
      {"a share of 0 keeps complete rows only", {1, 1, 1}, 0.0, {0}, {0}, 5, 2, 1},
      // 2/4 = 0.5 is above the single-precision 0.49.
      {"just below one half", {1, 1, 1}, 0.49, {0}, {0}, 5, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qm::RowScreen screen = qm::Screen_rows(rows, c.byRow, c.share);
    EXPECT_EQ(screen.keptRows, c.keptRows);
    EXPECT_EQ(screen.rowSample, c.rowSample);
    EXPECT_EQ(screen.rowsLeftOut, c.leftOut);
    EXPECT_EQ(screen.samplesLeftOut, c.samplesLeftOut);
    EXPECT_EQ(screen.samplesHalved, c.halved);
  }
}

// Rows past the first word of a column, and an odd last row (a haplotype
// file of an odd row count), are judged like the others.
TEST(SampleScreen, JudgesRowsInEveryWordAndAnOddLastRow) {
  std::vector<std::string> text(71, "1212");
  text[33] = "0001";  // sample 16, second row, in the second word
  text[64] = "0000";  // sample 32, first row, in the third word
  text[70] = "0012";  // the odd last row: missing at half, kept
  const qm::AlleleMatrix rows = Matrix_of(text);
  const qm::RowScreen byRow = qm::Screen_rows(rows, std::vector<uint8_t>(36, 1), 0.5);
  EXPECT_EQ(byRow.keptRows.size(), 69u);
  EXPECT_EQ(byRow.samplesHalved, 2u);
  EXPECT_EQ(byRow.samplesLeftOut, 0u);
  EXPECT_EQ(byRow.keptRows.back(), 70u);
  const qm::RowScreen bySample = qm::Screen_rows(rows, std::vector<uint8_t>(36, 0), 0.5);
  EXPECT_EQ(bySample.keptRows.size(), 67u);
  EXPECT_EQ(bySample.samplesLeftOut, 2u);
  EXPECT_EQ(bySample.keptSamples.back(), 35u);
}

TEST(SampleScreen, KeepRowsCopiesTheListedRowsInOrder) {
  std::vector<std::string> text;
  for (int r = 0; r < 40; ++r) text.push_back(r % 3 == 0 ? "1203" : "2110");
  text[35] = "0021";
  const qm::AlleleMatrix kept = qm::Keep_rows(Matrix_of(text), std::vector<uint32_t>{1, 35, 36});
  EXPECT_EQ(Rows_of(kept), (std::vector<std::string>{"2110", "0021", "1203"}));
}

// Phase is known and says something for a phased heterozygote or a haploid
// row; a homozygous sample and one with an unphased heterozygote say nothing.
TEST(SampleScreen, TellsWhichSamplesPhaseIsKnown) {
  const qm::AlleleMatrix rows =
      Matrix_of({"1212", "1221", "1122", "1122", "1212", "1000", "1212", "2121"});
  const std::vector<uint8_t> flags = {1, 1, 1, 0};
  EXPECT_EQ(qm::Informative_phase(rows, flags), (std::vector<uint8_t>{1, 0, 1, 0}));
  EXPECT_EQ(qm::Informative_phase(rows, {}), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// A genotype input whose reader flags the phase: the phased sample keeps its
// phase, the male (one haplotype, an unphased heterozygote at the first SNP)
// keeps his first row with that allele made missing, the empty sample goes,
// and the unphased sample is left to phase.
TEST(SampleScreen, GenotypeInputWithKnownPhaseKeepsOneRowOfAHaploidSample) {
  qm::AlleleMatrix rows = Matrix_of({"1212", "2121",    // S1 phased
                                     "2112", "1000",    // S2 male, 2/1 at SNP 1
                                     "0000", "0000",    // S3 empty
                                     "1221", "2112"});  // S4 unphased
  std::vector<std::string> ids = {"S1", "S2", "S3", "S4"};
  std::vector<uint8_t> flags = {1, 0, 1, 0};
  const qm::SampleRoute route = qm::Screen_samples(rows, ids, flags, false, 0.5);
  EXPECT_EQ(Rows_of(rows), (std::vector<std::string>{"1212", "2121", "0112", "1221", "2112"}));
  EXPECT_EQ(ids, (std::vector<std::string>{"S1", "S2", "S4"}));
  EXPECT_EQ(route.known, (std::vector<uint8_t>{1, 1, 0}));
  EXPECT_EQ(flags, route.known);
  EXPECT_EQ(route.screen.rowSample, (std::vector<uint32_t>{0, 0, 1, 2, 2}));
  EXPECT_TRUE(route.knownRoute);
  EXPECT_FALSE(route.allKnown);
  EXPECT_EQ(route.knownCount, 2u);
  EXPECT_EQ(route.unknownCount, 1u);
  EXPECT_EQ(qm::Screen_warning(route.screen, 4, 0.5),
            "3 haplotypes are missing at more than 50% of the SNPs and are left out: 1 of 4 "
            "samples wholly, and 1 sample keeps one haplotype (as a haploid chromosome, "
            "chromosome X of males, leaves them)");
}

// Every kept sample of known phase (a haploid one, a phased one): the
// haplotype route, nothing left to phase.
TEST(SampleScreen, GenotypeInputOfKnownPhaseOnlyIsHaplotypes) {
  qm::AlleleMatrix rows = Matrix_of({"1212", "2121", "2112", "0000", "1122", "1122"});
  std::vector<std::string> ids = {"S1", "S2", "S3"};
  std::vector<uint8_t> flags = {1, 1, 1};
  const qm::SampleRoute route = qm::Screen_samples(rows, ids, flags, false, 0.5);
  EXPECT_TRUE(route.allKnown);
  EXPECT_FALSE(route.knownRoute);
  EXPECT_EQ(Rows_of(rows), (std::vector<std::string>{"1212", "2121", "2112", "1122", "1122"}));
  EXPECT_EQ(ids.size(), 3u);
}

// Without a phase that says something the input stays on the genotype
// route, judged sample by sample; homozygous flagged samples change nothing.
TEST(SampleScreen, UnphasedInputStaysOnTheGenotypeRoute) {
  qm::AlleleMatrix rows = Matrix_of({"1122", "1122", "1212", "2121", "0000", "0000"});
  std::vector<std::string> ids = {"S1", "S2", "S3"};
  std::vector<uint8_t> flags = {1, 0, 1};
  const qm::SampleRoute route = qm::Screen_samples(rows, ids, flags, false, 0.5);
  EXPECT_FALSE(route.knownRoute);
  EXPECT_FALSE(route.allKnown);
  EXPECT_EQ(Rows_of(rows), (std::vector<std::string>{"1122", "1122", "1212", "2121"}));
  EXPECT_EQ(ids, (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(qm::Screen_warning(route.screen, 3, 0.5),
            "1 of 3 samples (2 haplotypes) is missing at more than 50% of the SNPs and is "
            "left out");
}

TEST(SampleScreen, WarningNamesTheCountsAndShare) {
  qm::RowScreen screen;
  EXPECT_EQ(qm::Screen_warning(screen, 300, 0.5), "");
  screen.rowsLeftOut = 40;
  screen.samplesLeftOut = 20;
  EXPECT_EQ(qm::Screen_warning(screen, 300, 0.5),
            "20 of 300 samples (40 haplotypes) are missing at more than 50% of the SNPs and are "
            "left out");
  screen = qm::RowScreen{};
  screen.rowsLeftOut = 150;
  screen.samplesHalved = 150;
  EXPECT_EQ(qm::Screen_warning(screen, 300, 0.25),
            "150 haplotypes of 300 samples are missing at more than 25% of the SNPs and are left "
            "out: 150 samples keep one haplotype (as a haploid chromosome, chromosome X of males, "
            "leaves them)");
}

// A pair of code-3 cells is one heterozygote: one allele of each kind.
TEST(SampleScreen, UnphasedPairsCountAsOneAlleleOfEach) {
  std::vector<std::array<uint32_t, 4>> counts = {{1, 5, 2, 4}, {0, 3, 3, 0}};
  qm::Count_unphased_as_called(counts);
  EXPECT_EQ(counts[0], (std::array<uint32_t, 4>{1, 7, 4, 4}));
  EXPECT_EQ(counts[1], (std::array<uint32_t, 4>{0, 3, 3, 0}));
}

}  // namespace
