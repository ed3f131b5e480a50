#include "io/plink_ped_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::string Cells(const qm::SampleInput& input, uint32_t column) {
  std::string cells;
  for (uint32_t r = 0; r < input.alleles.haplotypeCount(); ++r) {
    cells += static_cast<char>('0' + input.alleles.cell(r, column));
  }
  return cells;
}

TEST(ReadPlinkPed, CodesAllelesAsTheGenotypeTextFileDoes) {
  const auto dir = qmtest::Scratch_dir("ped_coding");
  qmtest::Write_file(dir / "in.map",
                     "1 rs1 0 100\n1 rs2 0 200\n1 rs3 0 300\n1 rs4 0 400\n2 rs5 0 500\n");
  qmtest::Write_file(dir / "in.ped",
                     "F S1 0 0 1 -9  G A  2 2  A C  A AT  C T\n"
                     "F S2 0 0 1 -9  A A  1 2  G A  A A   T T\r\n"
                     "\n"
                     "F S3 0 0 1 -9  G 0  1 1  A A  0 0   C C\n");
  struct Expected {
    std::string name, allele1, allele2, cells;
  };
  // rs1: G met first is allele 1; S3's half-missing call is dropped.
  // rs2: digits are codes, so "2" met first is still allele 2.
  // rs3: a third allele; rs4: an allele of two bases.
  const std::vector<Expected> used = {
      {"rs1", "G", "A", "122200"}, {"rs2", "1", "2", "221211"}, {"rs5", "C", "T", "122211"}};
  qm::SampleInput input;
  std::ostringstream err;
  ASSERT_TRUE(qm::Read_plink_ped((dir / "in").string(), {}, input, err)) << err.str();
  EXPECT_EQ(input.sampleIds, (std::vector<std::string>{"S1", "S2", "S3"}));
  ASSERT_EQ(input.snps.size(), used.size());
  for (size_t j = 0; j < used.size(); ++j) {
    EXPECT_EQ(input.snps[j].name, used[j].name);
    EXPECT_EQ(input.snps[j].allele1, used[j].allele1) << used[j].name;
    EXPECT_EQ(input.snps[j].allele2, used[j].allele2) << used[j].name;
    EXPECT_EQ(Cells(input, static_cast<uint32_t>(j + 1)), used[j].cells) << used[j].name;
  }
  ASSERT_EQ(input.skipped.size(), 2u);
  EXPECT_EQ(input.skipped[0].reason, qm::SkipReason::kMultiallelic);
  EXPECT_EQ(input.skipped[0].position, 300);
  EXPECT_EQ(input.skipped[1].reason, qm::SkipReason::kIndel);
  EXPECT_EQ(input.recordsRead, 5u);
  EXPECT_EQ(input.halfMissingCalls, 1u);
  EXPECT_FALSE(input.phased);

  qm::InputSelection chromosome;
  chromosome.chromosome = "2";
  ASSERT_TRUE(qm::Read_plink_ped((dir / "in").string(), chromosome, input, err)) << err.str();
  EXPECT_EQ(input.recordsRead, 1u);
  ASSERT_EQ(input.snps.size(), 1u);
  EXPECT_EQ(input.snps[0].name, "rs5");
  EXPECT_EQ(input.snpRecordNumbers[0], 1u);
}

}  // namespace
