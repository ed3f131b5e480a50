#include <gtest/gtest.h>

#include <sstream>

#include "base/console.h"
#include "io/haplotype_file.h"
#include "support/test_support.h"

namespace qm {
namespace {

struct ReadResult {
  bool ok = false;
  AlleleMatrix read;
  SnpRecords snps;
  uint32_t m = 0;
  uint32_t n = 0;
  std::string out;
  std::string err;
};

ReadResult Read_text(const std::string& text, const std::string& name = "hap.txt") {
  const auto dir = qmtest::Scratch_dir("haplotype_file");
  qmtest::Write_file(dir / name, text);
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  ReadResult result;
  result.ok = ReadHaplotypeFile((dir / name).string(), result.read, result.snps, told);
  result.m = result.read.haplotypeCount();
  result.n = result.read.snpCount();
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::vector<int32_t> Row(const ReadResult& r, uint32_t row) {
  std::vector<int32_t> codes;
  for (uint32_t j = 1; j <= r.n; ++j) codes.push_back(r.read.cell(row, j));
  return codes;
}

TEST(HaplotypeFile, ReadsHeaderLabelsSeparatorsAndTerminator) {
  const ReadResult r = Read_text("\tSNP1 SNP2 SNP3 SNP4\nh1\t1 2 1 1\nh2\t2 2 0 1\n1211\n//");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.m, 3u);
  EXPECT_EQ(r.n, 4u);
  EXPECT_EQ(Row(r, 0), (std::vector<int32_t>{1, 2, 1, 1}));
  EXPECT_EQ(Row(r, 1), (std::vector<int32_t>{2, 2, 0, 1}));
  EXPECT_EQ(Row(r, 2), (std::vector<int32_t>{1, 2, 1, 1}));
  ASSERT_EQ(r.snps.size(), 4u);  // the header names the SNPs
  EXPECT_EQ(r.snps[0].name, "SNP1");
  EXPECT_EQ(r.snps[3].name, "SNP4");
  EXPECT_EQ(r.out,
            "number of HAPLOTYPE is 3\nnumber of SNP is 4\n"
            "missing data are 1, counting for 0.0833333 of total.\n");
}

TEST(HaplotypeFile, GrammarCases) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t m;
    uint32_t n;
  };
  const Case cases[] = {
      {"separators are ignored", "0101\n0 1 0 1\n0,1,0,1\n", 3, 4},
      {"CR LF line ends", "12\r\n21\r\n", 2, 2},
      {"an empty line ends the data", "1\n2\n\n3\n", 2, 1},
      {"a line of blanks ends the data", "1\n2\n   \n3\n", 2, 1},
      {"a labelled line without alleles ends the data", "1\n2\nxx\tab\n3\n", 2, 1},
      {"a row ended by // is not counted", "12\n21//\n", 1, 2},
      {"alleles after // are not read", "12\n//12\n", 1, 2},
      {"a last line without line end counts", "12\n21", 2, 2},
      {"a header not led by a tab is a label", "SNPs\t12\n21\n", 2, 2},
      {"a label may not begin with a digit", "2abc\t1\n", 1, 2},
      {"a tab first in the file starts a header", "\t12\n", 0, 0},
      {"a line led by a tab has no label", "12\n\t21\n", 2, 2},
      {"a label never ended by a tab ends the data", "12\nname 21\n", 1, 2},
      {"an empty file", "", 0, 0},
  };
  for (const Case& c : cases) {
    const ReadResult r = Read_text(c.text);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.m, c.m) << c.name;
    EXPECT_EQ(r.n, c.n) << c.name;
  }
}

TEST(HaplotypeFile, CountsZeroAndThreeAsMissing) {
  const ReadResult r = Read_text("1 0 2 1\n2,1,3,1\n");
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.out.find("missing data are 2, counting for 0.25 of total."), std::string::npos);
}

TEST(HaplotypeFile, EmptyFileReportsAZeroFraction) {
  const ReadResult r = Read_text("");
  EXPECT_EQ(r.out,
            "number of HAPLOTYPE is 0\nnumber of SNP is 0\n"
            "missing data are 0, counting for 0 of total.\n");
}

TEST(HaplotypeFile, RefusesALineWithAnotherAlleleCount) {
  for (const char* text : {"121\n12\n", "12\n121\n", "12\n12\n1"}) {
    const ReadResult r = Read_text(text, "bad.txt");
    EXPECT_FALSE(r.ok) << text;
    EXPECT_NE(r.err.find("bad.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line "), std::string::npos) << r.err;
  }
  const ReadResult r = Read_text("121\n12\n", "bad.txt");
  EXPECT_NE(r.err.find("line 2 holds 2 alleles, but the first data line holds 3"),
            std::string::npos)
      << r.err;
}

TEST(HaplotypeFile, MissingFileOrFolderCannotBeOpened) {
  const auto dir = qmtest::Scratch_dir("haplotype_missing");
  for (const std::string& name : {(dir / "absent.txt").string(), dir.string()}) {
    std::istringstream in;
    std::ostringstream out, err;
    Console io(in, out, err);
    qm::ConsoleObserver told{io};
    AlleleMatrix read;
    SnpRecords snps;
    EXPECT_FALSE(ReadHaplotypeFile(name, read, snps, told));
    EXPECT_EQ(out.str(), "can not open " + name + " for input!\n");
  }
}

TEST(HaplotypeFile, ReadsItsOwnOutputBack) {
  const ReadResult r = Read_text("1212\n2121\n0312\n//");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.m, 3u);
  EXPECT_EQ(Row(r, 2), (std::vector<int32_t>{0, 3, 1, 2}));
  // Without a header the SNPs have records without names.
  ASSERT_EQ(r.snps.size(), 4u);
  EXPECT_EQ(r.snps[1].name, "");
}

}  // namespace
}  // namespace qm
