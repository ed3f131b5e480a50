// Whole runs as a new user makes them: options out of range, thresholds given
// twice, empty answers at prompts with defaults, a result folder that cannot
// be used and letter-coded genotypes whose first subject is untyped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using qmtest::File_exists;
using qmtest::Read_file;
using qmtest::Run_binary;
using qmtest::Scratch_dir;
using qmtest::Write_file;

// Occurrences of a text in another.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The line of a report that starts with the given text.
std::string Line_of(const std::string& report, const std::string& start) {
  const size_t at = report.find("\n" + start);
  if (at == std::string::npos) return "(no line " + start + ")";
  return report.substr(at + 1, report.find('\n', at + 1) - at - 1);
}

const char kBlockPrompt[] = "How to define a block:";

// Six subjects of four SNPs as genotypes: in LD, so every definition finds blocks.
const char kGenotypes[] =
    "L1 L2 L3 L4\n"
    "s1 1 1 1 1 2 2 2 2\n"
    "s2 1 2 1 2 1 2 1 2\n"
    "s3 2 2 2 2 1 1 1 1\n"
    "s4 1 1 1 1 1 1 1 1\n"
    "s5 1 2 1 2 2 2 2 2\n"
    "s6 2 2 2 2 1 2 1 2\n";

TEST(FirstUse, AnOutOfRangeDefinitionIsAskedOnceAndTheAnswerStands) {
  // -D9 counts as not given: the answer 2 takes the route that keeps the
  // genotypes unphased and phases each block; a second "4" on the input
  // must never be read as a new definition.
  const auto dir = Scratch_dir("first_use_definition");
  Write_file(dir / "g.txt", kGenotypes);
  const auto r = Run_binary(
      {"-Ig.txt", "-T1", "-D9", "-G1", "-H1", "-S1", "-M0.05", "-A0.8", "-B0.8"}, "2\n4\n", dir);
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(Count(r.out, kBlockPrompt), 1u) << r.out;
  const std::string report = Read_file(dir / "g.txt_result.qmk");
  EXPECT_EQ(Line_of(report, "block partition: ").substr(0, 18), "block partition: 2");
  EXPECT_EQ(Line_of(report, "Gabriel= ").substr(0, 10), "Gabriel= 1");
  // The unphased route read the file itself; no whole-sample inference ran.
  EXPECT_EQ(r.out.find("Haplotype inference:"), std::string::npos);
  EXPECT_FALSE(File_exists(dir / "g.txt.ind"));
}

// Eight haplotypes of three SNPs.
const char kHaplotypes[] = "111\n111\n122\n122\n211\n211\n222\n221\n";

TEST(FirstUse, TheReportStatesTheMeanLdThresholdThatWasUsed) {
  const auto dir = Scratch_dir("first_use_mean_ld");
  Write_file(dir / "h.txt", kHaplotypes);
  const std::vector<std::string> common = {"-Ih.txt", "-T2", "-D2", "-H2", "-S1", "-M0.05",
                                           "-B0.8"};
  std::vector<std::string> both = common;
  both.insert(both.end(), {"-A0.9", "-L0.7"});
  const auto r = Run_binary(both, "", dir);
  ASSERT_EQ(r.code, 1) << r.out << r.err;
  const std::string report = Read_file(dir / "h.txt_result.qmk");
  EXPECT_EQ(Line_of(report, "Alpha=").substr(0, 10), "Alpha=0.7 ");
  // -A alone is the threshold, and the report says so as before.
  std::vector<std::string> alone = common;
  alone.push_back("-A0.9");
  ASSERT_EQ(Run_binary(alone, "", dir).code, 1);
  EXPECT_EQ(Line_of(Read_file(dir / "h.txt_result.qmk"), "Alpha=").substr(0, 10), "Alpha=0.9 ");
}

TEST(FirstUse, AnEmptyAnswerTakesTheDefaultThePromptShows) {
  // Common share (0.05), Alpha (0.8) and the tag threshold (Alpha) asked in
  // turn: empty lines must give what typing the defaults gives.
  const auto dir = Scratch_dir("first_use_defaults");
  Write_file(dir / "h.txt", kHaplotypes);
  const std::vector<std::string> args = {"-Ih.txt", "-T2", "-D1", "-H1", "-S1", "-M0.05"};
  const auto typed = Run_binary(args, "0.05\n0.8\n0.8\n", dir);
  ASSERT_EQ(typed.code, 1) << typed.out << typed.err;
  const std::string typedReport = Read_file(dir / "h.txt_result.qmk");
  const auto empty = Run_binary(args, "\n\n\n", dir);
  ASSERT_EQ(empty.code, 1) << empty.out << empty.err;
  EXPECT_EQ(qmtest::Mask_times(empty.out), qmtest::Mask_times(typed.out));
  EXPECT_EQ(Line_of(Read_file(dir / "h.txt_result.qmk"), "Alpha="), Line_of(typedReport, "Alpha="));
  EXPECT_EQ(Line_of(typedReport, "Alpha=").substr(0, 10), "Alpha=0.8 ");

  // The missing-data method (1) and the window (10) on a file with gaps.
  const std::string gaps = qmtest::Read_file(qmtest::Source_path("examples/ceph_40snps_missing.hap.txt"));
  Write_file(dir / "m.txt", gaps);
  const std::vector<std::string> fill = {"-Im.txt", "-T2", "-D4", "-H1", "-S1", "-M0.05", "-B0.8"};
  std::vector<std::string> given = fill;
  given.insert(given.end(), {"-F1", "-W10"});
  ASSERT_EQ(Run_binary(given, "", dir).code, 1);
  const std::string givenPro = Read_file(dir / "m.txt.pro");
  const auto defaults = Run_binary(fill, "\n\n", dir);
  ASSERT_EQ(defaults.code, 1) << defaults.out << defaults.err;
  EXPECT_EQ(Read_file(dir / "m.txt.pro"), givenPro);
  // A word that is no number is still asked again, and an answer still counts.
  const auto retyped = Run_binary(fill, "x\n1\n\n", dir);
  ASSERT_EQ(retyped.code, 1) << retyped.out << retyped.err;
  EXPECT_EQ(Count(retyped.out, "Type 1 or 2:"), 2u);
  EXPECT_EQ(Read_file(dir / "m.txt.pro"), givenPro);
}

TEST(FirstUse, AResultFolderThatCannotBeUsedEndsTheRunBeforeReading) {
  const auto dir = Scratch_dir("first_use_folder");
  Write_file(dir / "h.txt", kHaplotypes);
  const std::vector<std::string> settings = {"-Ih.txt", "-T2", "-D4", "-H1", "-S1", "-M0.05",
                                             "-B0.8"};
  struct Case {
    std::string folder;  // the text after "!"
    std::string named;   // the folder the message names
    std::string reason;  // part of the reason given
  };
  const std::vector<Case> cases = {
      {(dir / "absent").string() + "/", (dir / "absent").string(), "does not exist"},
      {(dir / "h.txt").string() + "/", (dir / "h.txt").string(), "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> args = settings;
    args.push_back("!" + c.folder);
    const auto r = Run_binary(args, "", dir);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("number of HAPLOTYPE"), std::string::npos) << r.out;
  }
  // A folder that exists is used, and nothing is left behind by the check.
  std::filesystem::create_directories(dir / "out");
  std::vector<std::string> args = settings;
  const std::string out = (dir / "out").string() + "/";
  args.push_back(std::string(1, '!').append(out));
  ASSERT_EQ(Run_binary(args, "", dir).code, 1);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"h.txt.fil", "h.txt.pro", "h.txt_result.qmk"}));
}

TEST(FirstUse, AnUntypedFirstSubjectDoesNotDecideTheLetterCoding) {
  // The first subject is 0 0 at SNP 1; the others carry letters there. All
  // four subjects are read, none skipped.
  const auto dir = Scratch_dir("first_use_letters");
  Write_file(dir / "g.txt",
             "rs1 rs2 rs3\n"
             "p1 0 0 A G C C\n"
             "p2 C T A A C T\n"
             "p3 T T G G T T\n"
             "p4 C C A G C C\n");
  const auto r = Run_binary({"-Ig.txt", "-T1", "-D4", "-H1", "-S1", "-M0.05", "-B0.8"}, "", dir);
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Subjects read from data file    :          4\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err.find("Skipping this subject"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("number of HAPLOTYPE is 8\nnumber of SNP is 3\n"), std::string::npos);
  // The frequency file writes the letters back, C first at SNP 1.
  const std::string frequencies = Read_file(dir / "g.txt.hap");
  EXPECT_NE(frequencies.find("\nCAC\t"), std::string::npos) << frequencies;
}

}  // namespace
