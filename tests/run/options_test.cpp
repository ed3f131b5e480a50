#include <gtest/gtest.h>

#include <sstream>

#include "run/options.h"

namespace qm {
namespace {

struct Parsed {
  RunSettings run;
  bool meanLdGiven = false;
  std::string out;
};

Parsed Parse(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  Parsed parsed;
  std::vector<std::string> all = {"quillmark"};
  all.insert(all.end(), args.begin(), args.end());
  Read_command_line(all, parsed.run, io);
  parsed.meanLdGiven = parsed.run.meanLdGiven;
  parsed.out = out.str();
  return parsed;
}

TEST(Options, InputNameJoinsTheNextArgument) {
  EXPECT_EQ(Parse({"-Imy", "data.txt"}).run.inputName, "my data.txt");
  const Parsed joined = Parse({"-Idata.txt", "!out"});
  EXPECT_EQ(joined.run.inputName, "data.txt !out");
  EXPECT_FALSE(joined.run.hasResultDir);
  EXPECT_EQ(Parse({"-I", "data.txt"}).run.inputName, "data.txt");
  EXPECT_EQ(Parse({"-Ia.txt", "-T2"}).run.dataType, 2);
}

TEST(Options, ValuesAreLeadingNumbersAndOutOfRangeCodesCountAsZero) {
  struct Case { std::vector<std::string> args; int32_t dataType, definition, criterion, search, missing, window; };
  const Case cases[] = {
      {{"-T2", "-D3", "-H2", "-S1", "-F1", "-W10"}, 2, 3, 2, 1, 1, 10},
      {{"-T3", "-D5", "-H4", "-S3", "-F3", "-W0"}, 0, 0, 0, 3, 3, 0},
      {{"-D", "-Dabc", "-T2xyz"}, 2, 0, 0, 0, 0, -1},
      {{"-D2", "-D4"}, 0, 4, 0, 0, 0, -1},  // later arguments win
      {{"-d2", "-t1", "-Q5"}, 0, 0, 0, 0, 0, -1},  // lower case and unknown letters ignored
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.run.dataType, c.dataType);
    EXPECT_EQ(p.run.blockDefinition, c.definition);
    EXPECT_EQ(p.run.criterion, c.criterion);
    EXPECT_EQ(p.run.search, c.search);
    EXPECT_EQ(p.run.missingMethod, c.missing);
    EXPECT_EQ(p.run.windowWidth, c.window);
  }
}

TEST(Options, ThresholdAdjustmentsAreMadeInDoubleAndStoredAsFloat) {
  const Parsed p = Parse({"-M0.05", "-L0.8", "-C0.05", "-A0.8", "-B0.9"});
  EXPECT_EQ(p.run.minorThreshold, static_cast<float>(0.05 + 0.00001));
  EXPECT_EQ(p.run.meanLdThreshold, static_cast<float>(0.8 - 0.00001));
  EXPECT_EQ(p.run.commonThreshold, static_cast<float>(0.05 + 0.00001));
  EXPECT_EQ(p.run.alpha, 0.8f);
  EXPECT_EQ(p.run.tagThreshold, 0.9f);
  EXPECT_TRUE(p.meanLdGiven);
  EXPECT_EQ(p.run.meanLdAsGiven, 0.8f);  // what the report states as Alpha under definition 2
  EXPECT_FALSE(Parse({"-A0.8"}).meanLdGiven);
}

TEST(Options, ResultDirectoryAndDerivedNames) {
  const Parsed p = Parse({"!C:\\out\\", "-ID:\\data\\chr1.txt"});
  EXPECT_EQ(p.out, "All result files are under C:\\out\\\n");
  EXPECT_EQ(Output_name(p.run, "_result.qmk"), "C:\\out\\chr1.txt_result.qmk");
  EXPECT_EQ(Output_name(Parse({"!out", "-ID:\\data\\chr1.txt"}).run, "_result.qmk"),
            "outchr1.txt_result.qmk");
  EXPECT_EQ(Output_name(Parse({"!res/", "-Idata/sub/chr1.txt"}).run, ".fil"), "res/chr1.txt.fil");
  EXPECT_EQ(Output_name(Parse({"-Idata/chr1.txt"}).run, ".pro"), "data/chr1.txt.pro");
  const std::string longName(60, 'x');
  EXPECT_EQ(Output_name(Parse({"!r/", "-I" + longName}).run, ".fil"),
            "r/" + std::string(50, 'x') + ".fil");
}

TEST(Options, ValuesThatDoNotFitTheirTypeAreRefused) {
  for (const std::string bad : {"-W99999999999", "-M1e999", "-T-99999999999"}) {
    std::istringstream in;
    std::ostringstream out, err;
    Console io(in, out, err);
    EXPECT_FALSE(Check_option_values({"quillmark", "-Ia", bad}, io)) << bad;
    EXPECT_NE(err.str().find(bad.substr(0, 2)), std::string::npos) << err.str();
  }
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  EXPECT_TRUE(Check_option_values({"quillmark", "-Dabc", "-M0.05", "-W10"}, io));
}

}  // namespace
}  // namespace qm
