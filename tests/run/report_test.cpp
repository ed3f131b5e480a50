#include <gtest/gtest.h>

#include <sstream>

#include "run/report.h"
#include "support/matrix_fixtures.h"
#include "support/test_support.h"

namespace qm {
namespace {

class Report : public ::testing::Test {
 protected:
  std::istringstream in;
  std::ostringstream out, err;
  Console io{in, out, err};
  std::filesystem::path dir = qmtest::Scratch_dir("report");
};

// A block of working columns first..last, with the input SNP numbers of kept.
BlockResult Block(uint32_t first, uint32_t last, std::vector<uint32_t> tags,
                  const std::vector<uint32_t>& kept) {
  BlockResult block;
  block.firstColumn = first;
  block.lastColumn = last;
  block.firstSnp = kept[first - 1];
  block.lastSnp = kept[last - 1];
  block.tagColumns = std::move(tags);
  return block;
}

TEST_F(Report, FilteredIndexIsOneLineOfNumbersEachFollowedByABlank) {
  const std::vector<uint32_t> kept = {1, 4, 7};
  ASSERT_TRUE(Write_filtered_index((dir / "a.fil").string(), kept, io));
  EXPECT_EQ(qmtest::Read_file(dir / "a.fil"), "1 4 7 ");
}

TEST_F(Report, FilteredHaplotypesAreOneRowALine) {
  const AlleleMatrix working = qmtest::Matrix_of({"12", "22", "10"});
  ASSERT_TRUE(Write_filtered_haplotypes((dir / "a.pro").string(), working, io));
  EXPECT_EQ(qmtest::Read_file(dir / "a.pro"), "12\n22\n10\n//");
}

TEST_F(Report, BlocksAreNumberedFromTheStartAndSpanInputSnps) {
  // Kept columns 1..5 hold input SNPs 1, 2, 4, 7, 12 (SNPs 5 and 6 filtered out).
  RunResult result;
  result.kept = {1, 2, 4, 7, 12};
  result.blocks = {Block(1, 2, {2}, result.kept), Block(3, 4, {4, 3}, result.kept),
                   Block(5, 5, {}, result.kept)};
  result.tagTotal = 3;
  result.haplotypeCount = 100;
  result.inputSnpCount = 20;
  result.missingCount = 10;
  result.seconds = 0;
  EXPECT_EQ(Gather_tags(result), (std::vector<uint32_t>{4, 3, 2}));

  ReportFacts facts;
  facts.inputName = "data.txt";
  facts.dataType = 2;
  facts.minorThreshold = static_cast<float>(0.05 + 0.00001);
  facts.commonThreshold = -1.0f;
  facts.blockDefinition = 4;
  facts.gabrielOrder = 0;
  facts.criterion = 1;
  facts.search = 1;
  facts.windowWidth = -1;
  facts.alpha = -1.0f;
  facts.tagThreshold = static_cast<float>(0.8f - 1e-15);
  ASSERT_TRUE(Write_report((dir / "r.qmk").string(), facts, result, io));
  const std::string expected =
      "The input file is: data.txt\n"
      "The file type is: 2 (1:genotype data file; 2:haplotype data file)\n"
      "number of HAPLOTYPE is: 100\n"
      "number of SNP is: 20\n"
      "5 SNPs with minor allele frequency >0.05001\n"
      "missing data are: 10, counting for 0.005 of total.\n"
      "Threshold for common haplotype: -1 (used in block definition of Chromosome coverage "
      "(Patil et al., 2001)\n"
      "block partition: 4 (1: Chromosome coverage (Patil et al., 2001); 2: Mean of pairwise |D'| "
      "(Reich et al., 2001); 3: Confidence limits of pairwise |D'| (Gabriel et al., 2002); 4: No "
      "historical recombination (Wang et al., 2002))\n"
      "Gabriel= 0 (used in block definition of Confidence limits of pairewise |D'| (Gabriel et "
      "al., 2002) and Mean of pairwise |D'| (Reich et al., 2001) when input file is genotype "
      "file. 1: first block partition then haplotype estimation within a block; 2: first "
      "haplotype estimation then block partition.)\n"
      "htSNP performance criterion: 1 (1: Alpha-percent coverage (Patil et al., 2001); 2: "
      "Haplotype diversity (Johnson et al., 2001); 3: Weighted-average haplotype r square (Weale "
      "et al., 2003))\n"
      "Search strategy: 1 (1: Branch-and-Bound (BB) algorithm; 2: BB-based greedy algorithm)\n"
      "Window for missing data estimation is: -1 (used for handle missing data when method 1 is "
      "used)\n"
      "Alpha=-1 (used in block definitions of 1 and 2)\tthreshold for htSNP selection=0.8 (used "
      "for htSNPs selection)\tminor threshold=0.05001 (only SNPs with frequencies > this "
      "threshold are considered)\n"
      "///////////Result of block partition and htSNP selection///////////////////////////\n"
      "htSNP number=3\n"
      "Block number=3\n"
      "the computing time is (sec): 0\n"
      "\n"
      "Block No.\tB_len\tstart\tend\thtSNP_num\thtSNP\n"
      "1\t2\t1\t2\t1\t2\t\n"
      "2\t4\t4\t7\t2\t7\t4\t\n"
      "3\t1\t12\t12\t0\t\n";
  EXPECT_EQ(qmtest::Read_file(dir / "r.qmk"), expected);
}

TEST_F(Report, AFileThatCannotBeWrittenIsReported) {
  const std::string name = (dir / "no_such_folder" / "a.fil").string();
  EXPECT_FALSE(Write_filtered_index(name, {1}, io));
  EXPECT_NE(err.str().find(name), std::string::npos) << err.str();
  EXPECT_FALSE(qmtest::File_exists(name));
}

}  // namespace
}  // namespace qm
