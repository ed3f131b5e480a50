// Whole runs of the executable on inputs that users get from other tools,
// truncated downloads and hand-edited text: each must end with a clear
// message and a defined result code, never with a crash, a hang or a result
// that silently differs from what the reading rules give.
#include <gtest/gtest.h>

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
using namespace std::string_literals;

// The settings of a complete four-gamete run, so that no prompt is shown.
const std::vector<std::string> kAllSet = {"-T2", "-D4", "-H1", "-S1", "-M0.05", "-B0.8"};

// Four haplotypes of four SNPs; every SNP shows both alleles twice, so all
// four pass a minor-allele threshold of 0.05 and the ".pro" file holds the
// rows unchanged.
const char kFourRows[] = "1122\n2211\n1212\n2121\n";
const char kFourRowsPro[] = "1122\n2211\n1212\n2121\n//";

// Bytes 0 to 255 in order: a label (NUL up to the tab at byte 9), then a
// line end with no allele before it, which ends the data.
std::string All_bytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

struct Case {
  std::string name;               // what the case shows
  std::string file;               // contents of in.txt; "<folder>" makes in.txt a folder
  std::vector<std::string> args;  // arguments after -Iin.txt ("-I" left out when naming none)
  std::string stdinText;          // answers at the prompts
  int code;                       // expected result code
  std::string out;                // text the standard output must hold
  std::string err;                // text the error stream must hold
  std::string fil;                // expected ".fil" file; empty: not checked
  std::string pro;                // expected ".pro" file; empty: not checked
};

std::vector<std::string> With_input(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-Iin.txt"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

std::vector<std::string> All_set_and(std::vector<std::string> more) {
  std::vector<std::string> all = kAllSet;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

const char kNoSnp[] = "no SNP has more MINOR frequency than MINOR_THRED!\n";
const char kNoAnswer[] = "no answer at the prompt: the input has ended\n";

// Inputs that cannot be opened, inputs without a data line and inputs whose
// stray bytes the haplotype grammar passes over.
const std::vector<Case>& Reading_cases() {
  static const std::vector<Case> cases = {
      {"missing file", "", {"-Inothere.txt", "-T2", "-D4"}, "", 0,
       "can not open nothere.txt for input!\n", "", "", ""},
      {"folder as haplotype file", "<folder>", With_input(kAllSet), "", 0,
       "can not open in.txt for input!\n", "", "", ""},
      {"folder as genotype file", "<folder>",
       With_input({"-T1", "-D2", "-G1", "-H1", "-S1", "-M0.05", "-A0.8", "-B0.8"}), "", 0, "",
       "Couldn't open input file\n", "", ""},
      {"folder as genotype file phased first", "<folder>",
       With_input({"-T1", "-D4", "-H1", "-S1", "-M0.05", "-B0.8"}), "", 0, "",
       "Couldn't open input file\n", "", ""},
      {"empty file", "", With_input(kAllSet), "", 2,
       "number of HAPLOTYPE is 0\nnumber of SNP is 0\n"
       "missing data are 0, counting for 0 of total.\nwrong in Filter_MINOR!\n" +
           std::string(kNoSnp),
       "", "", ""},
      {"header only", "\tSNP1\tSNP2\tSNP3\n", With_input(kAllSet), "", 2,
       "number of HAPLOTYPE is 0\nnumber of SNP is 0\n", "", "", ""},
      {"labels but no allele digit", "first\tline\nsecond\tline\n", With_input(kAllSet), "", 2,
       kNoSnp, "", "", ""},
      {"label never ended by a tab", "label 1 2 1 2\n", With_input(kAllSet), "", 2, kNoSnp, "",
       "", ""},
      {"every byte value once", All_bytes(), With_input(kAllSet), "", 2,
       "number of HAPLOTYPE is 0\nnumber of SNP is 0\n", "", "", ""},
      // Genotype grammar: one locus name (bytes 0 to 8, the line ends at
      // byte 10); subjects "\v\f" with alleles 14 15 and bytes 16 to 31 with
      // alleles "!" and '"', both missing at a lettered locus; then one word
      // from "#" to byte 255 as identifier, and the file ends inside its record.
      {"every byte value in a genotype file", All_bytes(),
       With_input({"-T1", "-D2", "-G1", "-H1", "-S1", "-M0.05", "-A0.8", "-B0.8"}), "", 0, "",
       "Couldn't read locus 1\nExiting on data input error\n", "", ""},
      // Bytes other than the digits 0 to 3 between alleles are passed over.
      {"binary bytes between alleles",
       "1\x01\xff" "1\x80\x7f" "22\n2\xfe" "2\x9b" "11\n1\x1b[m" "212\n2121\n"s,
       With_input(kAllSet), "", 1, "number of HAPLOTYPE is 4\nnumber of SNP is 4\n", "",
       "1 2 3 4 ", kFourRowsPro},
      // 1 NUL 1 NUL 2 2 / 2 2 NUL 1 1 / 1 2 1 2 NUL / NUL-led label, tab, 2121.
      {"NUL bytes", "1\0001\000 2 2\n2 2\0001 1\n1 2 1 2\000\n\000lab\t2121\n"s,
       With_input(kAllSet), "", 1, "number of HAPLOTYPE is 4\nnumber of SNP is 4\n", "",
       "1 2 3 4 ", kFourRowsPro},
      {"no line end after the last line", "1122\n2211\n1212\n2121", With_input(kAllSet), "", 1,
       "number of HAPLOTYPE is 4\nnumber of SNP is 4\n", "", "1 2 3 4 ", kFourRowsPro},
      {"CR LF line ends", "1122\r\n2211\r\n1212\r\n2121\r\n", With_input(kAllSet), "", 1,
       "number of HAPLOTYPE is 4\nnumber of SNP is 4\n", "", "1 2 3 4 ", kFourRowsPro},
      {"a line with more alleles than the first", "12\n121\n", With_input(kAllSet), "", 0, "",
       "in.txt: line 2 holds 3 alleles, but the first data line holds 2\n", "", ""},
      {"a line with fewer alleles than the first", "1212\n2121\n121\n", With_input(kAllSet), "",
       0, "", "in.txt: line 3 holds 3 alleles, but the first data line holds 4\n", "", ""},
      // One row only: every SNP is monomorphic and the filter keeps none.
      {"one line of 3,000,000 alleles", std::string(3000000, '1') + "\n", With_input(kAllSet),
       "", 2, "number of HAPLOTYPE is 1\nnumber of SNP is 3000000\n", "", "", ""},
      {"a label of 2,000,000 characters", std::string(2000000, 'x') + "\t12\n21\n",
       With_input(kAllSet), "", 1, "number of HAPLOTYPE is 2\nnumber of SNP is 2\n", "",
       "1 2 ", "12\n21\n//"},
  };
  return cases;
}

// Genotype records cut short or with a third letter at a locus.
const std::vector<Case>& Genotype_cases() {
  static const std::vector<Case> cases = {
      {"record cut in the middle", "a b c\nid1 1 1 1 2 2 2\nid2 1 2 2",
       With_input({"-T1", "-D2", "-G1", "-H1", "-S1", "-M0.05", "-A0.8", "-B0.8"}), "", 0, "",
       "Couldn't read locus 2\nExiting on data input error\n", "", ""},
      {"record cut in the middle, phased first", "a b c\nid1 1 1 1 2 2 2\nid2 1 2 2",
       With_input({"-T1", "-D4", "-H1", "-S1", "-M0.05", "-B0.8"}), "", 0, "",
       "Couldn't read locus 2\nExiting on data input error\n", "", ""},
      // id3 brings G as a third letter at locus 1 (A and C came first) and is
      // left out; the three others are read.
      {"three distinct letters at a locus",
       "a b\nid1 A A C C\nid2 A C C G\nid3 G A C C\nid4 A A G G\n",
       With_input({"-T1", "-D2", "-G1", "-H1", "-S1", "-M0.05", "-A0.8", "-B0.8"}), "", 1,
       "Subjects read from data file    :          3\nNumber of SNPs is : 2\n",
       "Data error on locus 1: G/A\nSkipping this subject(id3)\n",
       // Locus 1: A A, A C, A A -> 1 1, 1 2, 1 1 (minor share 1/6); locus 2:
       // C C, C G, G G -> 1 1, 1 2, 2 2. Both pass the filter.
       "1 2 ", ""},
      {"identifier of 2,000,000 characters", "a b\n" + std::string(2000000, 'x') + " 1 2 1 1\n",
       With_input({"-T1", "-D2", "-G1", "-H1", "-S1", "-M0.05", "-A0.8", "-B0.8"}), "", 1,
       "Subjects read from data file    :          1\nNumber of SNPs is : 2\n", "",
       // Only locus 1 shows both alleles.
       "1 ", ""},
  };
  return cases;
}

// Option values that are not numbers or do not fit, numbers at the prompts
// that do not fit, and prompts that meet the end of the input.
const std::vector<Case>& Option_and_prompt_cases() {
  static const std::vector<Case> cases = {
      {"-W beyond 32 bits", kFourRows, With_input(All_set_and({"-W99999999999"})), "", 0, "",
       "option -W: the value 99999999999 is out of range\n", "", ""},
      {"-M beyond single precision", kFourRows, With_input(All_set_and({"-M1e999"})), "", 0, "",
       "option -M: the value 1e999 is out of range\n", "", ""},
      {"-B beyond single precision", kFourRows, With_input(All_set_and({"-B-4e38"})), "", 0, "",
       "option -B: the value -4e38 is out of range\n", "", ""},
      {"-T beyond 32 bits", kFourRows, With_input({"-T-99999999999"}), "", 0, "",
       "option -T: the value -99999999999 is out of range\n", "", ""},
      // -Dabc counts as not given: the block definition is asked for once,
      // before reading, and the answer stands.
      {"-Dabc asks for the block definition", kFourRows,
       With_input({"-T2", "-Dabc", "-H1", "-S1", "-M0.05", "-B0.8"}), "4", 1,
       "Type 1 2 3 or 4:number of HAPLOTYPE is 4\nnumber of SNP is 4\n"
       "missing data are 0, counting for 0 of total.\nfiltered index file:in.txt.fil\n"
       "step:1\n",
       "", "1 2 3 4 ", kFourRowsPro},
      {"-Dabc at the end of the input", kFourRows,
       With_input({"-T2", "-Dabc", "-H1", "-S1", "-M0.05", "-B0.8"}), "", 0, "Type 1 2 3 or 4:",
       kNoAnswer, "", ""},
      {"a prompt answer beyond 32 bits is asked again", kFourRows,
       With_input({"-T2", "-H1", "-S1", "-M0.05", "-B0.8"}), "99999999999 4 4", 1,
       "Type 1 2 3 or 4:\nHow to define a block:", "", "1 2 3 4 ", kFourRowsPro},
      {"a prompt answer beyond single precision is asked again", kFourRows,
       With_input({"-T2", "-D4", "-H1", "-S1", "-B0.8"}), "1e999 0.05", 1,
       "frequency : \nInput the threshold for minor allele frequency : filtered index file:", "",
       "1 2 3 4 ", kFourRowsPro},
      {"words that are not numbers, then the end of the input", kFourRows,
       With_input({"-D4"}), "two x 2.5", 0, "Type 1 or 2:", kNoAnswer, "", ""},
      {"file name prompt at the end of the input", kFourRows, {}, "", 0,
       "Please input the file name of data:", kNoAnswer, "", ""},
  };
  return cases;
}

void Check(const Case& c, const std::filesystem::path& dir) {
  SCOPED_TRACE(c.name);
  const std::filesystem::path input = dir / "in.txt";
  if (c.file == "<folder>") {
    std::filesystem::create_directories(input);
  } else {
    Write_file(input, c.file);
  }
  const auto r = Run_binary(c.args, c.stdinText, dir);
  EXPECT_EQ(r.code, c.code) << r.out << r.err;
  EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  if (!c.fil.empty()) {
    EXPECT_EQ(Read_file(dir / "in.txt.fil"), c.fil);
  }
  if (!c.pro.empty()) {
    EXPECT_EQ(Read_file(dir / "in.txt.pro"), c.pro);
  }
  // No case fails inside the block stage, so only a complete run leaves the
  // filtered haplotypes and the report.
  EXPECT_EQ(File_exists(dir / "in.txt.pro"), c.code == 1);
  EXPECT_EQ(File_exists(dir / "in.txt_result.qmk"), c.code == 1);
  // No run leaves a temporary output file behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << entry.path();
  }
}

void Check_all(const std::vector<Case>& cases, const std::string& dirName) {
  for (size_t i = 0; i < cases.size(); ++i) {
    Check(cases[i], Scratch_dir(dirName + std::to_string(i)));
  }
}

TEST(HostileInput, ReadingEndsWithAMessageAndADefinedCode) {
  Check_all(Reading_cases(), "hostile_read");
}

TEST(HostileInput, GenotypeRecordsCutShortOrWithAThirdLetter) {
  Check_all(Genotype_cases(), "hostile_geno");
}

TEST(HostileInput, OptionsAndPromptAnswersThatDoNotFit) {
  Check_all(Option_and_prompt_cases(), "hostile_option");
}

// Every prompt, reached with the answers before it, meets the end of the
// input: the run ends with result 0 after that prompt.
TEST(HostileInput, EveryPromptAtTheEndOfTheInput) {
  struct PromptCase {
    std::vector<std::string> args;  // after -Iin.txt
    std::string answers;            // answers to the prompts before the last one
    std::string lastPrompt;         // the text the output ends with
  };
  const std::string missing = "1100\n2211\n1212\n2121\n";
  const std::vector<PromptCase> cases = {
      {{}, "", " Type 1 or 2:"},
      {{"-T2"}, "", "Type 1 2 3 or 4:"},
      {{"-T1", "-D3"}, "", "2) first haplotype estimation\nType 1 or 2:"},
      {{"-T2", "-D4"}, "", "phased haplotypes. \nType 1 or 2:"},
      {{"-T2", "-D4"}, "1", "no less than 1 (default 10): "},
      {{"-T2", "-D4", "-F1", "-W1"}, "", "minor allele frequency : "},
      {{"-T2", "-D4", "-F1", "-W1", "-M0.05"}, "", "2) greedy.\nType 1 or 2:"},
      {{"-T2", "-D4", "-F1", "-W1", "-M0.05", "-S1"}, "", "\nType 1, 2 or 3:"},
      {{"-T2", "-D1", "-F1", "-W1", "-M0.05", "-S1", "-H1"}, "",
       "It should be in <0,1> (default 0.05): "},
      {{"-T2", "-D1", "-F1", "-W1", "-M0.05", "-S1", "-H1", "-C0.05"}, "",
       "threshold to define block.\nIt should be in <0,1> (default 0.8): "},
      {{"-T2", "-D1", "-F1", "-W1", "-M0.05", "-S1", "-H1", "-C0.05", "-A0.5"}, "",
       "It should be in <0,0.5> (default 0.5): "},
      {{"-T2", "-D2", "-F1", "-W1", "-M0.05", "-S1", "-H2"}, "",
       "mean of pairwise LD.\nIt should be in <0,1> (default 0.8): "},
      {{"-T2", "-D4", "-F1", "-W1", "-M0.05", "-S1", "-H3"}, "",
       "tag SNP.\nIt should be in <0,1> (default 0.90): "},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const PromptCase& c = cases[i];
    SCOPED_TRACE(c.lastPrompt);
    const auto dir = Scratch_dir("hostile_prompt" + std::to_string(i));
    Write_file(dir / "in.txt", missing);
    const auto r = Run_binary(With_input(c.args), c.answers, dir);
    EXPECT_EQ(r.code, 0);
    ASSERT_GE(r.out.size(), c.lastPrompt.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.lastPrompt.size()), c.lastPrompt);
    EXPECT_EQ(r.err, std::string("\n") + kNoAnswer);
  }
}

}  // namespace
