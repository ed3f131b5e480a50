// The files of names, one a line, behind the samples file and the SNP lists:
// one reader, whose callers keep their own rules.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "engine/panel.h"
#include "io/name_lines.h"
#include "io/sample_input.h"
#include "support/test_support.h"

namespace qm {
namespace {

TEST(NameLines, BlanksCommentsAndEmptyLinesArePassedOverAndRepeatsKept) {
  const auto dir = qmtest::Scratch_dir("name_lines");
  qmtest::Write_file(dir / "list.txt",
                     "# header\n  rs1\t\r\n\n\f\v\nrs2 \n#rs3\nrs1\n last one\nno end");
  const NameLines read = Read_name_lines((dir / "list.txt").string());
  EXPECT_EQ(read.openError, 0);
  EXPECT_FALSE(read.readError);
  EXPECT_EQ(read.names, (std::vector<std::string>{"rs1", "rs2", "rs1", "last one", "no end"}));

  EXPECT_EQ(Read_name_lines((dir / "absent.txt").string()).openError, ENOENT);
}

TEST(NameLines, EachListKeepsItsOwnRules) {
  const auto dir = qmtest::Scratch_dir("name_lines_rules");
  qmtest::Write_file(dir / "twice.txt", "s2\ns1\ns2\n");
  qmtest::Write_file(dir / "comments.txt", "# nobody\n\n");
  std::ostringstream err;
  // A SNP list counts a repeated name once and may be empty.
  std::vector<std::string> snps;
  ASSERT_TRUE(Read_snp_list((dir / "twice.txt").string(), snps, err));
  EXPECT_EQ(snps, (std::vector<std::string>{"s2", "s1"}));
  snps.clear();
  EXPECT_TRUE(Read_snp_list((dir / "comments.txt").string(), snps, err));
  EXPECT_TRUE(snps.empty());
  // A samples file keeps the lines as they are and must name someone.
  std::vector<std::string> samples;
  ASSERT_TRUE(Read_sample_list((dir / "twice.txt").string(), samples, err));
  EXPECT_EQ(samples, (std::vector<std::string>{"s2", "s1", "s2"}));
  EXPECT_FALSE(Read_sample_list((dir / "comments.txt").string(), samples, err));
  EXPECT_NE(err.str().find("samples file " + (dir / "comments.txt").string() + " names no sample"),
            std::string::npos);
  EXPECT_FALSE(Read_sample_list((dir / "absent.txt").string(), samples, err));
  EXPECT_NE(err.str().find("No such file or directory"), std::string::npos);
  err.str("");
  EXPECT_FALSE(Read_snp_list((dir / "absent.txt").string(), snps, err));
  EXPECT_NE(err.str().find("quillmark: can not read the SNP list " + (dir / "absent.txt").string() +
                           ": No such file or directory"),
            std::string::npos);
}

}  // namespace
}  // namespace qm
