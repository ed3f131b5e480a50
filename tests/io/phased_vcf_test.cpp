// The phased VCF, read back by bcftools: samples, site fields and genotypes
// as written, unknown fields as ".", and the refusals of mismatched shapes.
#include "base/console.h"
#include "io/phased_vcf.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Standard output of a shell command.
std::string Output_of(const std::string& command) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return text;
  std::array<char, 4096> buffer{};
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
    text.append(buffer.data(), got);
  }
  return text;
}

qm::AlleleMatrix Rows(const std::vector<std::string>& rows) {
  qm::AlleleMatrix matrix(static_cast<uint32_t>(rows.size()),
                          static_cast<uint32_t>(rows.empty() ? 0 : rows[0].size()));
  for (uint32_t r = 0; r < rows.size(); ++r) {
    for (uint32_t j = 0; j < rows[r].size(); ++j) {
      matrix.set(r, j + 1, static_cast<uint8_t>(rows[r][j] - '0'));
    }
  }
  return matrix;
}

TEST(PhasedVcf, BcftoolsReadsBackSamplesSitesAndPhasedGenotypes) {
  const auto dir = qmtest::Scratch_dir("phased_vcf");
  const std::string name = (dir / "run.phased.vcf.gz").string();
  // Subject a: 1|2, 2|1, 2|2; subject b: 1|1, 1|2, then a code 0 (no allele) and 2.
  const qm::AlleleMatrix haplotypes = Rows({"122", "212", "110", "122"});
  const std::vector<std::string> ids = {"a", "b"};
  qm::SnpRecords snps(3);
  snps[0] = {"rs1", "22", 100, "A", "G"};
  snps[1] = {"", "22", 250, "C", "T"};
  snps[2] = {"rs3", "", 0, "", ""};
  std::istringstream in;
  std::ostringstream out, err;
  qm::Console io(in, out, err);
  qm::ConsoleObserver told{io};
  ASSERT_TRUE(qm::Write_phased_vcf(name, haplotypes, ids, snps, told)) << err.str();
  // Only the final file is left in the folder.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.exists();
  EXPECT_EQ(files, 1u);

  EXPECT_EQ(Output_of("bcftools query -l '" + name + "' 2>&1"), "a\nb\n");
  EXPECT_EQ(Output_of("bcftools query -f '%CHROM %POS %ID %REF %ALT[ %GT]\\n' '" + name +
                      "' 2>&1"),
            "22 100 rs1 A G 0|1 0|0\n"
            "22 250 . C T 1|0 0|1\n"
            ". 0 rs3 . . 1|1 .|1\n");
  // The file is BGZF: the block-gzip check of htslib's own tool passes.
  EXPECT_EQ(Output_of("bgzip -t '" + name + "' 2>&1; echo $?"), "0\n");
}

TEST(PhasedVcf, ShapesThatDisagreeAreRefusedWithoutAFile) {
  const auto dir = qmtest::Scratch_dir("phased_vcf_refused");
  const std::string name = (dir / "bad.phased.vcf.gz").string();
  std::istringstream in;
  std::ostringstream out, err;
  qm::Console io(in, out, err);
  qm::ConsoleObserver told{io};
  const std::vector<std::string> ids = {"a"};
  // Three rows for one subject; then two SNP columns for one record.
  EXPECT_FALSE(qm::Write_phased_vcf(name, Rows({"1", "2", "1"}), ids, qm::SnpRecords(1), told));
  EXPECT_FALSE(qm::Write_phased_vcf(name, Rows({"12", "21"}), ids, qm::SnpRecords(1), told));
  EXPECT_NE(err.str().find(name), std::string::npos);
  EXPECT_FALSE(qmtest::File_exists(name));
  // A folder that does not exist.
  EXPECT_FALSE(qm::Write_phased_vcf((dir / "no" / "x.vcf.gz").string(), Rows({"1", "2"}), ids,
                                    qm::SnpRecords(1), told));
}

}  // namespace
