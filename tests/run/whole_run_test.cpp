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

// The block lines of a report.
std::string Block_lines(const std::string& report) {
  const std::string header = "Block No.\tB_len\tstart\tend\thtSNP_num\thtSNP\n";
  const size_t at = report.find(header);
  return at == std::string::npos ? "(no block table)" : report.substr(at + header.size());
}

TEST(WholeRun, CoveragePartitionPrefersFewerBlocksOnATie) {
  // Four haplotypes 11, 12, 21, 22: every pattern is common. A single SNP
  // needs one tag; the stretch 1-2 needs both SNPs, forced at the root. The
  // partitions {1-2} and {1}{2} both need two tags, and the one with fewer
  // blocks wins.
  const auto dir = Scratch_dir("whole_coverage");
  Write_file(dir / "four.txt", "11\n12\n21\n22\n");
  const auto r = Run_binary(
      {"-Ifour.txt", "-T2", "-D1", "-H1", "-S1", "-M0.05", "-C0.05", "-A0.8", "-B0.8"}, "", dir);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(Mask_times(r.out),
            std::string(kStartLines) +
                "Input file is four.txt\n"
                "number of HAPLOTYPE is 4\nnumber of SNP is 2\n"
                "missing data are 0, counting for 0 of total.\n"
                "filtered index file:four.txt.fil\n"
                "step:1\nstep:1:1\n\nstep:2\nstep:2:1\nstep:2:2\n\n"
                "\nfiltered estimated haplotype file:four.txt.pro\n"
                "htSNP number=2\nBlock number=1\nthe time is: #\nCLK_TCK=1000\n"
                "result=0\n"
                "result file:four.txt\n");
  const std::string report = Read_file(dir / "four.txt_result.qmk");
  EXPECT_EQ(Block_lines(report), "1\t2\t1\t2\t2\t1\t2\t\n");
  EXPECT_NE(report.find("Threshold for common haplotype: 0.05001 "), std::string::npos);
  EXPECT_NE(report.find("Alpha=0.8 "), std::string::npos);
}

TEST(WholeRun, MeanLdBlocksWithDiversityTags) {
  // |D'| is 1 between SNPs 1 and 2 and 1/3 between each of them and SNP 3,
  // so the mean over SNPs 1-3 is (1 + 2/3) / 3 < 0.8 and SNP 3 starts a new
  // block; |D'| of SNPs 3 and 4 is 1. In block 1-2 either SNP explains all
  // diversity; in block 3-4 SNP 4 leaves 3 of 17 differences (score 0.82)
  // and is built first.
  const auto dir = Scratch_dir("whole_meand");
  Write_file(dir / "small.txt", kSmallHaplotypes);
  const auto r = Run_binary(
      {"-Ismall.txt", "-T2", "-D2", "-H2", "-S1", "-M0.05", "-A0.8", "-B0.8"}, "", dir);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("filtered index file:small.txt.fil\nstep:1\nstep:2\nstep:3\nstep:4\nstep:5\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("htSNP number=2\nBlock number=2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result=0.231049\n"), std::string::npos) << r.out;
  const std::string report = Read_file(dir / "small.txt_result.qmk");
  EXPECT_EQ(Block_lines(report), "1\t2\t1\t2\t1\t2\t\n2\t2\t3\t4\t1\t4\t\n");
  EXPECT_NE(report.find("Alpha=0.8 "), std::string::npos);
}

TEST(WholeRun, ConfidenceLimitBlocksOfTwoHaplotypes) {
  // 50 haplotypes 1111 and 50 haplotypes 2222: every pair is in strong LD,
  // so SNPs 1-4 form one block, and any one SNP tells the two haplotypes
  // apart; the greedy search takes the best-ranked candidate, SNP 1.
  const auto dir = Scratch_dir("whole_cl");
  std::string text;
  for (int i = 0; i < 50; ++i) text += "1111\n2222\n";
  Write_file(dir / "two.txt", text + "//");
  const auto r =
      Run_binary({"-Itwo.txt", "-T2", "-D3", "-H1", "-S2", "-M0.05", "-B0.8"}, "", dir);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("filtered index file:two.txt.fil\nstep:1\nstep:2\nstep:3\nstep:4\nstep:5\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("htSNP number=1\nBlock number=1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result=0\n"), std::string::npos) << r.out;
  const std::string report = Read_file(dir / "two.txt_result.qmk");
  EXPECT_EQ(Block_lines(report), "1\t4\t1\t4\t1\t1\t\n");
  EXPECT_NE(report.find("Search strategy: 2 "), std::string::npos);
}

TEST(WholeRun, WindowFillInCompletesAMissingAllele) {
  // Row 5 misses SNP 2. Both of its neighbours agree only with the rows that
  // carry allele 1 there, so p = 1 and the allele is 1. After the fill-in all
  // three SNPs are the same, so one block, told apart by SNP 3 (built first).
  const auto dir = Scratch_dir("whole_window");
  Write_file(dir / "gap.txt", "111\n111\n222\n222\n101\n//");
  const auto r = Run_binary(
      {"-Igap.txt", "-T2", "-D4", "-H1", "-S1", "-F1", "-W1", "-M0.05", "-B0.8"}, "", dir);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("missing data are 1, counting for 0.0666667 of total.\n"), std::string::npos);
  EXPECT_EQ(Read_file(dir / "gap.txt.pro"), "111\n111\n222\n222\n111\n//");
  const std::string report = Read_file(dir / "gap.txt_result.qmk");
  EXPECT_NE(report.find("missing data are: 1, counting for 0.0666667 of total.\n"),
            std::string::npos);
  EXPECT_NE(report.find("Window for missing data estimation is: 1 "), std::string::npos);
  EXPECT_EQ(Block_lines(report), "1\t3\t1\t3\t1\t3\t\n");
}

TEST(WholeRun, EmCompletionCompletesAMissingAllele) {
  // Three rows 112 and one 122 make 112 the likelier completion of 1?2.
  // Only SNP 2 varies, so it is the one kept SNP; the haplotype 1 covers 0.8
  // of the rows by itself, so the block needs no tag.
  const auto dir = Scratch_dir("whole_em");
  Write_file(dir / "gap.txt", "112\n112\n112\n122\n102\n//");
  const auto r = Run_binary(
      {"-Igap.txt", "-T2", "-D4", "-H1", "-S1", "-F2", "-M0.05", "-B0.8"}, "", dir);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("Applying EM to handle missing data!\n"), std::string::npos) << r.out;
  EXPECT_EQ(Read_file(dir / "gap.txt.ind"), "112\n112\n112\n122\n112\n//");
  EXPECT_EQ(Read_file(dir / "gap.txt.fil"), "2 ");
  EXPECT_EQ(Read_file(dir / "gap.txt.pro"), "1\n1\n1\n2\n1\n//");
  EXPECT_NE(r.out.find("result=0.500402\n"), std::string::npos) << r.out;
  EXPECT_EQ(Block_lines(Read_file(dir / "gap.txt_result.qmk")), "1\t1\t2\t2\t0\t\n");
}

TEST(WholeRun, GenotypesPhasedFirstOrWithinBlocks) {
  // 25 subjects homozygous 1 at every SNP and 25 homozygous 2: phasing has
  // nothing to choose, the haplotypes 1111 and 2222 have frequency 0.5 each,
  // every pair of SNPs is in complete LD, and one SNP tags the one block.
  const auto dir = Scratch_dir("whole_geno");
  std::string text = "a\tb\tc\td\n";
  for (int i = 0; i < 25; ++i) {
    text += "s" + std::to_string(2 * i) + " 1 1 1 1 1 1 1 1\n";
    text += "s" + std::to_string(2 * i + 1) + " 2 2 2 2 2 2 2 2\n";
  }
  Write_file(dir / "geno.txt", text);
  std::string haplotypes;
  for (int i = 0; i < 25; ++i) haplotypes += "1111\n1111\n2222\n2222\n";
  haplotypes += "//";

  // Whole-sample inference first, then the four-gamete test.
  auto r = Run_binary({"-Igeno.txt", "-T1", "-D4", "-H1", "-S1", "-M0.05", "-B0.8"}, "", dir);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("\nHaplotype inference:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nHaplotype inference is over.\n/******************************/\n\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Subjects read from data file    :         50\n"), std::string::npos);
  EXPECT_EQ(Mask_times(Read_file(dir / "geno.txt.hap")),
            "haplotype estimation result: #\n\nabcd\tProbability\tCumulative\n\n"
            "1111\t   0.500000\t  0.500000\n2222\t   0.500000\t  1.000000\n//");
  EXPECT_EQ(Read_file(dir / "geno.txt.ind"), haplotypes);
  EXPECT_EQ(Read_file(dir / "geno.txt.pro"), haplotypes);
  EXPECT_EQ(Block_lines(Read_file(dir / "geno.txt_result.qmk")), "1\t4\t1\t4\t1\t4\t\n");

  // Blocks first: |D'| from genotypes is 1 for every pair, one block, phased
  // in place.
  std::filesystem::remove(dir / "geno.txt.ind");
  r = Run_binary({"-Igeno.txt", "-T1", "-D2", "-G1", "-H1", "-S1", "-M0.05", "-A0.8", "-B0.8"},
                 "", dir);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out.find("Haplotype inference"), std::string::npos);
  EXPECT_FALSE(qmtest::File_exists(dir / "geno.txt.ind"));
  EXPECT_EQ(Read_file(dir / "geno.txt.pro"), haplotypes);
  const std::string report = Read_file(dir / "geno.txt_result.qmk");
  EXPECT_NE(report.find("The file type is: 1 "), std::string::npos);
  EXPECT_NE(report.find("Gabriel= 1 "), std::string::npos);
  EXPECT_EQ(Block_lines(report), "1\t4\t1\t4\t1\t4\t\n");
}

TEST(WholeRun, LetterCodedGenotypesOnEveryRoute) {
  // Loci coded A/G, C/T, G/A and T/C by the first subject. 25 subjects carry
  // ACGT twice and 25 GTAC twice; one of the first kind is untyped (N N) at
  // the third locus, and one subject has a third letter at the first locus
  // and is skipped. The untyped genotype can only be completed as G: its
  // alternatives build haplotypes no other subject carries, so EM drives them
  // to nothing and the cull after the fourth locus removes them.
  const auto dir = Scratch_dir("whole_letters");
  std::string text = "l1\tl2\tl3\tl4\n";
  for (int i = 0; i < 25; ++i) {
    text += "x" + std::to_string(i) + (i == 3 ? " A A C C N N T T\n" : " A A C C G G T T\n");
    text += "y" + std::to_string(i) + " G G T T A A C C\n";
    if (i == 5) text += "bad C C T T A A C C\n";
  }
  Write_file(dir / "letters.txt", text);
  std::string haplotypes;
  for (int i = 0; i < 25; ++i) haplotypes += "1111\n1111\n2222\n2222\n";
  haplotypes += "//";

  struct Route {
    std::vector<std::string> args;
    bool phasedFirst;
  };
  const Route routes[] = {
      {{"-D1", "-C0.05", "-A0.8"}, true}, {{"-D2", "-G1", "-A0.8"}, false},
      {{"-D2", "-G2", "-A0.8"}, true},    {{"-D3", "-G1"}, false},
      {{"-D3", "-G2"}, true},             {{"-D4"}, true},
  };
  for (const Route& route : routes) {
    std::filesystem::remove(dir / "letters.txt.ind");
    std::vector<std::string> args = {"-Iletters.txt", "-T1", "-H1", "-S1", "-M0.05", "-B0.8"};
    args.insert(args.end(), route.args.begin(), route.args.end());
    const auto r = Run_binary(args, "", dir);
    const std::string name = route.args[0] + (route.args.size() > 1 ? route.args[1] : "");
    EXPECT_EQ(r.code, 1) << name << "\n" << r.err;
    EXPECT_NE(r.err.find("Skipping this subject(bad)\n"), std::string::npos) << name << r.err;
    if (route.phasedFirst) {
      EXPECT_NE(r.out.find("Subjects read from data file    :         50\n"), std::string::npos);
      EXPECT_NE(r.out.find("100 possible assignments to 50 subjects written to output file "
                           "letters.txt.ind\n"),
                std::string::npos)
          << name << r.out;
      EXPECT_EQ(Mask_times(Read_file(dir / "letters.txt.hap")),
                "haplotype estimation result: #\n\nllll\n1234\tProbability\tCumulative\n\n"
                "ACGT\t   0.500000\t  0.500000\nGTAC\t   0.500000\t  1.000000\n//")
          << name;
      EXPECT_EQ(Read_file(dir / "letters.txt.ind"), haplotypes) << name;
    } else {
      EXPECT_FALSE(qmtest::File_exists(dir / "letters.txt.ind")) << name;
    }
    // Within-block phasing also completes the untyped genotype.
    EXPECT_EQ(Read_file(dir / "letters.txt.pro"), haplotypes) << name;
    EXPECT_EQ(Block_lines(Read_file(dir / "letters.txt_result.qmk")), "1\t4\t1\t4\t1\t4\t\n")
        << name;
  }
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
