// Whole runs of the executable: an input, the arguments, the standard input,
// and the expected standard output, result code and files, each worked out by
// hand from the rules of the method.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using qmtest::Mask_times;
using qmtest::Read_file;
using qmtest::Run_binary;
using qmtest::Scratch_dir;
using qmtest::Write_file;

const char kStartLines[] =
    "Note: please refer Quillmark_V2.pdf first before you run this program !\n"
    "All the parameters can be set in the command line !\n";

// Six haplotypes of four SNPs. SNPs 1 and 3 show all four gametes, so the
// four-gamete test cuts 1-2 | 3-4. In block 1-2 the patterns 11 and 22 (three
// rows each) must be told apart; in block 3-4 the patterns 11 (3) and 22 (2)
// reach 0.8 of the six rows. Either SNP of a block tells its pair apart, and
// the later-ranked child is built first, so the tags are SNP 2 and SNP 4.
const char kSmallHaplotypes[] =
    "h1\t1 1 1 1\nh2\t1 1 2 2\nh3\t2 2 1 1\nh4\t2 2 2 2\nh5\t1 1 1 1\nh6\t2 2 2 1\n//";

TEST(WholeRun, FourGameteBlocksWithCoverageTags) {
  const auto dir = Scratch_dir("whole_fgt");
  Write_file(dir / "small.txt", kSmallHaplotypes);
  const auto r = Run_binary({"-Ismall.txt", "-T2", "-D4", "-H1", "-S1", "-M0.05", "-B0.8"}, "", dir);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(Mask_times(r.out),
            std::string(kStartLines) +
                "Input file is small.txt\n"
                "number of HAPLOTYPE is 6\nnumber of SNP is 4\n"
                "missing data are 0, counting for 0 of total.\n"
                "filtered index file:small.txt.fil\n"
                "step:1\nstep:2\nstep:3\nstep:4\nstep:5\n"
                "\nfiltered estimated haplotype file:small.txt.pro\n"
                "htSNP number=2\nBlock number=2\nthe time is: #\nCLK_TCK=1000\n"
                // (1/3) ln 2: the tags leave 1111 and 2221 apart from each other only.
                "result=0.231049\n"
                "result file:small.txt\n");
  EXPECT_EQ(Read_file(dir / "small.txt.fil"), "1 2 3 4 ");
  EXPECT_EQ(Read_file(dir / "small.txt.pro"), "1111\n1122\n2211\n2222\n1111\n2221\n//");
  const std::string report = Read_file(dir / "small.txt_result.qmk");
  EXPECT_NE(report.find("htSNP number=2\nBlock number=2\n"), std::string::npos);
  EXPECT_NE(report.find("Alpha=-1 (used in block definitions of 1 and 2)\tthreshold for htSNP "
                        "selection=0.8 (used for htSNPs selection)\tminor threshold=0.05001 "),
            std::string::npos);
  const std::string blocks = "Block No.\tB_len\tstart\tend\thtSNP_num\thtSNP\n";
  EXPECT_EQ(report.substr(report.find(blocks) + blocks.size()),
            "1\t2\t1\t2\t1\t2\t\n2\t2\t3\t4\t1\t4\t\n");
}

TEST(WholeRun, FailuresEndWithTheirResultCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* input;
    int code;
    const char* inOutput;  // a line the run must print
    const char* inError;   // a text the error stream must hold
  };
  const Case cases[] = {
      {"missing input file", {"-Inothere.txt", "-T2", "-D4"}, "", 0,
       "can not open nothere.txt for input!\n", ""},
      {"no SNP passes the filter", {"-Ismall.txt", "-T2", "-D4", "-M0.5"}, "", 2,
       "no SNP has more MINOR frequency than MINOR_THRED!\n", ""},
      {"empty answer at a prompt", {"-Ismall.txt"}, "", 0, "Type 1 or 2:", "input has ended"},
      {"overflowing option", {"-Ismall.txt", "-W99999999999"}, "", 0, "", "-W"},
      {"an unfit prompt answer is asked again", {"-Ismall.txt", "-D4", "-M0.05", "-H1", "-S1", "-B0.8"},
       "2abc 7 2\n", 1, "Type 1 or 2:", ""},
  };
  for (const Case& c : cases) {
    const auto dir = Scratch_dir("whole_fail");
    Write_file(dir / "small.txt", kSmallHaplotypes);
    const auto r = Run_binary(c.args, c.input, dir);
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.inOutput), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_NE(r.err.find(c.inError), std::string::npos) << c.name << "\n" << r.err;
  }
}

}  // namespace
