#include "io/vcf_line_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "io/sample_input.h"

namespace {

// Each allele pair and the reason it is no SNP (or none), by the VCF and
// PLINK conventions.
TEST(AlleleKinds, EachPairTakesItsReason) {
  struct Row {
    const char* allele1;
    const char* allele2;
    bool skipped;
    qm::SkipReason reason;
  };
  const Row rows[] = {
      {"A", "G", false, qm::SkipReason::kIndel},       {"AC", "GT", true, qm::SkipReason::kMnp},
      {"ACG", "TCA", true, qm::SkipReason::kMnp},      {"AC", "A", true, qm::SkipReason::kIndel},
      {"A", "-", true, qm::SkipReason::kIndel},        {"I", "D", true, qm::SkipReason::kIndel},
      {"A", ".A", true, qm::SkipReason::kSymbolic},    {"A", "G.", true, qm::SkipReason::kSymbolic},
      {"A", "A[2:9[", true, qm::SkipReason::kSymbolic}, {"A", "<DEL>", true, qm::SkipReason::kSymbolic},
      {"A", "*", true, qm::SkipReason::kSymbolic},     {"A", ".", true, qm::SkipReason::kMonomorphic},
      {"0", "C", true, qm::SkipReason::kMonomorphic},  {"T", "T", true, qm::SkipReason::kMonomorphic},
  };
  for (const Row& row : rows) {
    qm::SkipReason reason = qm::SkipReason::kIndel;
    EXPECT_EQ(qm::Allele_pair_skip(row.allele1, row.allele2, reason), row.skipped)
        << row.allele1 << "/" << row.allele2;
    if (row.skipped) {
      EXPECT_EQ(reason, row.reason) << row.allele1 << "/" << row.allele2;
    }
  }
}

TEST(VcfLineShape, SampleColumnsAreCountedAgainstTheHeader) {
  const std::string fixed = "22\t400\trs4\tT\tC\t.\tPASS\t.\tGT";
  EXPECT_EQ(qm::Sample_column_fault(fixed + "\t0|1\t1|0", 2), "");
  // A tab or a carriage return left at the end holds no sample.
  EXPECT_EQ(qm::Sample_column_fault(fixed + "\t0|1\t1|0\t\r", 2), "");
  EXPECT_EQ(qm::Sample_column_fault(fixed + "\t0|1", 2),
            "22:400: the line holds 1 sample column where the header names 2 samples (is the "
            "line cut short?)");
  EXPECT_EQ(qm::Sample_column_fault(fixed + "\t0|1\t1|0\t1|1", 2),
            "22:400: the line holds 3 sample columns where the header names 2 samples (are two "
            "lines joined, or a column added?)");
  EXPECT_EQ(qm::Sample_column_fault("22 400 rs4 T C . PASS . GT 0|1 1|0", 2),
            "its fields are parted by spaces where a VCF parts them by tabs");
  // Sites only, or a line the library refuses by itself.
  EXPECT_EQ(qm::Sample_column_fault(fixed, 0), "");
  EXPECT_EQ(qm::Sample_column_fault("22\t400", 2), "");
}

TEST(VcfLineShape, BlankLinesAndLeadingPhaseMarks) {
  EXPECT_TRUE(qm::Is_blank_vcf_line(""));
  EXPECT_TRUE(qm::Is_blank_vcf_line(" \t\r"));
  EXPECT_FALSE(qm::Is_blank_vcf_line("22"));
  // The library writes NULs between the fields it parsed.
  constexpr char kParsed[] = "22\0" "400\0" "rs4\tT\tC\t.\tPASS\t.\tGT\t|0|1\t/1";
  const std::string parsed(kParsed, sizeof kParsed - 1);
  EXPECT_NE(qm::Leading_phase_fault(parsed), "");
  EXPECT_EQ(qm::Leading_phase_fault("22\t400\trs4\tT\tC\t.\tPASS\t.\tGT\t0|1\t./."), "");
}

}  // namespace
