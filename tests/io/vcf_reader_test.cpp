/*
 * Writes small VCF files of three samples, reads them back and checks which records become SNP
 * columns, why the others are skipped and how calls turn into allele codes. A helper flattens one
 * column to text, two characters per sample, so that a whole column compares with one short
 * string. The second test varies a single record to find which calls clear the phased flag.
 */
#include "io/vcf_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

const char* kHeader =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\tS3\n";

// Columns count from 1 and rows from 0. Code 1 is the REF allele, 2 the ALT allele and 0 missing,
// so the calls 0/1, 1/1, 0/0 read "122211".
std::string Cells(const qm::SampleInput& input, uint32_t column) {
  std::string cells;
  for (uint32_t r = 0; r < input.alleles.haplotypeCount(); ++r) {
    cells += static_cast<char>('0' + input.alleles.cell(r, column));
  }
  return cells;
}

TEST(ReadVcf, SkipsWhatIsNoBiallelicSnpAndCountsTheCallsSetMissing) {
  const auto dir = qmtest::Scratch_dir("vcf_skips");
  qmtest::Write_file(dir / "in.vcf",
                     std::string(kHeader) +
                         "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n"
                         "1\t20\trs2\tA\tAT\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n"
                         "1\t30\trs3\tA\tC,G\t.\t.\t.\tGT\t0/1\t1/2\t0/0\n"
                         "1\t40\trs4\tA\t<DEL>\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n"
                         "1\t50\t.\tC\t*\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n"
                         "1\t60\trs6\tC\t.\t.\t.\t.\tGT\t0/0\t0/0\t0/0\n"
                         "1\t70\trs7\tC\tT\t.\t.\t.\tDP\t3\t4\t5\n"
                         "1\t80\trs8\tC\tT\t.\t.\t.\tGT\t0/0\t./.\t0/0\n"
                         // Haploid, half-missing and triploid calls become missing.
                         "1\t90\trs9\tG\tT\t.\t.\t.\tGT\t1\t./1\t0/1/1\n"
                         "1\t95\trs10\tG\tT\t.\t.\t.\tGT\t1/0\t.\t0/1\n");
  qm::SampleInput input;
  std::ostringstream err;
  ASSERT_TRUE(qm::Read_vcf((dir / "in.vcf").string(), {}, input, err)) << err.str();
  EXPECT_EQ(input.recordsRead, 10u);
  ASSERT_EQ(input.snps.size(), 2u);
  EXPECT_EQ(input.snps[0].name, "rs1");
  EXPECT_EQ(input.snps[1].name, "rs10");
  // Numbers count the data lines from 1 with skipped ones included, so rs10 stays 10 although it
  // is the second column.
  EXPECT_EQ(input.snpRecordNumbers, (std::vector<uint32_t>{1, 10}));
  EXPECT_EQ(Cells(input, 1), "122211");
  // A lone '.' is a missing call, not a haploid one.
  EXPECT_EQ(Cells(input, 2), "210012");
  // rs9 holds one allele only once its odd calls are gone.
  const std::vector<std::pair<std::string, qm::SkipReason>> skipped = {
      {"rs2", qm::SkipReason::kIndel},        {"rs3", qm::SkipReason::kMultiallelic},
      {"rs4", qm::SkipReason::kSymbolic},     {"", qm::SkipReason::kSymbolic},
      {"rs6", qm::SkipReason::kMonomorphic},  {"rs7", qm::SkipReason::kNoGenotype},
      {"rs8", qm::SkipReason::kMonomorphic},  {"rs9", qm::SkipReason::kMonomorphic},
  };
  ASSERT_EQ(input.skipped.size(), skipped.size());
  for (size_t i = 0; i < skipped.size(); ++i) {
    EXPECT_EQ(input.skipped[i].name, skipped[i].first) << i;
    EXPECT_EQ(input.skipped[i].reason, skipped[i].second) << i;
    EXPECT_EQ(input.skipped[i].chromosome, "1");
  }
  // The record with ALT '*' has no ID, so its position identifies it.
  EXPECT_EQ(input.skipped[3].position, 50);
  // The counts add up to the eight skipped records: two symbolic, three monomorphic and one for
  // each other reason.
  EXPECT_EQ(input.skippedByReason, (std::array<uint32_t, qm::kSkipReasonCount>{1, 1, 2, 1, 3}));
  // All three odd calls stand in rs9: they are counted although that record is then skipped.
  EXPECT_EQ(input.haploidCalls, 1u);
  EXPECT_EQ(input.halfMissingCalls, 1u);
  EXPECT_EQ(input.otherPloidyCalls, 1u);
  // Only kept columns count here: the two cells come from the lone '.' in rs10, not from rs8 or
  // rs9.
  EXPECT_EQ(input.missingCells, 2u);
  EXPECT_FALSE(input.phased);
}

TEST(ReadVcf, PhasedOnlyWhenEveryHeterozygousCallIsPhased) {
  const auto dir = qmtest::Scratch_dir("vcf_phase");
  struct PhaseCase {
    const char* calls;  // the three calls of one SNP record after rs1's
    bool phased;
    const char* cells;  // rows of the second record
  };
  const std::vector<PhaseCase> cases = {
      // Homozygous calls written with '/' do not break phase.
      {"1|0\t0/0\t1/1", true, "211122"},
      {"1|0\t0/1\t1|1", false, "211222"},
      // A missing or half-missing call says nothing about phase.
      {"0|1\t./.\t.|1", true, "120000"},
  };
  for (const PhaseCase& c : cases) {
    // The first record is fully phased, so the flag depends on the second one alone.
    qmtest::Write_file(dir / "in.vcf", std::string(kHeader) +
                                           "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0|1\t1|1\t0|0\n" +
                                           "1\t20\trs2\tA\tG\t.\t.\t.\tGT\t" + c.calls + "\n");
    qm::SampleInput input;
    std::ostringstream err;
    ASSERT_TRUE(qm::Read_vcf((dir / "in.vcf").string(), {}, input, err)) << err.str();
    EXPECT_EQ(input.phased, c.phased) << c.calls;
    // A half-missing call loses its known allele too: .|1 reads "00". An unphased 0/1 still keeps
    // its alleles in written order, "12".
    EXPECT_EQ(Cells(input, 2), c.cells) << c.calls;
  }
}

}  // namespace
