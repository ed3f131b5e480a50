#include "base/console.h"
#include "infer/inference_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/test_support.h"

namespace {

using qmtest::Mask_times;
using qmtest::Read_file;

class InferHaplotypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = qmtest::Scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    input_ = (dir_ / "geno.txt").string();
    hap_ = (dir_ / "geno.hap").string();
    ind_ = (dir_ / "geno.ind").string();
  }

  int Run(const std::string& text, const std::string& hap, const std::string& ind) {
    qmtest::Write_file(input_, text);
    qm::Console io(in_, out_, err_);
    qm::ConsoleObserver told{io};
    return qm::Infer_haplotypes(input_, hap, ind, told);
  }

  std::filesystem::path dir_;
  std::string input_, hap_, ind_;
  std::istringstream in_;
  std::ostringstream out_, err_;
};

// Two subjects homozygous 11 and 22 and one heterozygous at both loci: EM
// gives 11 and 22 frequency 1/2 each and leaves the phasing 12/21 of the
// third subject a vanishing weight, so it is assigned 11/22. The first two
// subjects share an identifier and must still count as two.
TEST_F(InferHaplotypesTest, LetterFileGivesLettersInFrequenciesAndDigitsInAssignments) {
  const std::string text =
      "m1 m2\n"
      "x A A C C\n"
      "x G G T T\n"
      "bad A C C C\n"  // C is a third letter at m1
      "s3 A G C T\n";
  ASSERT_EQ(Run(text, hap_, ind_), 0);
  EXPECT_EQ(Mask_times(out_.str()),
            "\nRun on  #\n"
            "\nLocus names read from input file: m1 m2\n"
            "\nNumber of loci                  :          2\n"
            "Maximum memory usage            :      500.0 Mb\n"
            // (499.5e6 - 2 x 135) / 44 = 11352266.59
            "Maximum haplotype instances     :   11352266\n"
            "Subjects read from data file    :          3\n"
            "\nEM convergence criteria\n"
            "\tMaximum iterations      :        100\n"
            "\tTolerated LLH change    :     0.0001\n"
            "Haplotype frequencies output to : " + hap_ + "\n"
            "Haplotype assignments output to : " + ind_ + "\n"
            "\n"
            "4 haplotypes written to output file " + hap_ + "\n"
            "6 possible assignments to 3 subjects written to output file " + ind_ + "\n");
  EXPECT_EQ(err_.str(), "Data error on locus 1: A/C\nSkipping this subject(bad)\n");
  EXPECT_EQ(Mask_times(Read_file(hap_)),
            "haplotype estimation result: #\n"
            "\n"
            "mm\n"
            "12\tProbability\tCumulative\n"
            "\n"
            "AC\t   0.500000\t  0.500000\n"
            "GT\t   0.500000\t  1.000000\n"
            "AT\t   0.000000\t  1.000000\n"
            "GC\t   0.000000\t  1.000000\n"
            "//");
  EXPECT_EQ(Read_file(ind_), "11\n11\n22\n22\n11\n22\n//");
}

TEST_F(InferHaplotypesTest, FiveLociPrintTheCullingLinesAndAnEmptyNameWritesNothing) {
  const std::string text =
      "a b c d e\n"
      "s1 1 1 1 1 1 1 1 1 1 1\n"
      "s2 2 2 1 1 2 2 1 1 2 2\n"
      "s3 11 11 11 11 11\n";
  ASSERT_EQ(Run(text, "", ind_), 0);
  EXPECT_EQ(Mask_times(out_.str()),
            "\nRun on  #\n"
            "\nLocus names read from input file: a b c d e\n"
            "\nNumber of loci                  :          5\n"
            "Maximum memory usage            :      500.0 Mb\n"
            // (499.5e6 - 5 x 135) / 44 = 11352257.39
            "Maximum haplotype instances     :   11352257\n"
            "Subjects read from data file    :          3\n"
            "\nRare haplotype assignments are culled every 5 loci\n"
            "Thresholds for trimming\n"
            "\tPrior probability       :          0\n"
            "\tPosterior probability   :      0.001\n"
            "\nEM convergence criteria\n"
            "\tMaximum iterations      :        100\n"
            "\tTolerated LLH change    :     0.0001\n"
            "Haplotype assignments output to : " + ind_ + "\n"
            "\n"
            "6 possible assignments to 3 subjects written to output file " + ind_ + "\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(qmtest::File_exists(hap_));
  EXPECT_EQ(Read_file(ind_), "11111\n11111\n21212\n21212\n11111\n11111\n//");
}

TEST_F(InferHaplotypesTest, FailuresReturnOneWithAMessage) {
  struct Case {
    const char* name;
    const char* text;         // input file; nullptr for none
    bool hapInMissingFolder;  // the frequency file cannot be created
    bool indInMissingFolder;  // the assignment file cannot be created
    std::string err;
    bool hapWritten;
  };
  const std::vector<Case> cases = {
      {"no input", nullptr, false, false, "Couldn't open input file\n", false},
      {"no subject", "m1 m2\n\n", false, false, "No subject read from input file\n", false},
      {"cut record", "m1 m2\ns1 1 1 2\n", false, false,
       "Couldn't read locus 2\nExiting on data input error\n", false},
      {"frequency file", "m1\ns1 1 1\n", true, false, "Error opening output file\n", false},
      {"assignment file", "m1\ns1 1 1\n", false, true, "Error opening output file\n", true},
  };
  for (const Case& c : cases) {
    SetUp();
    out_.str("");
    err_.str("");
    const std::string hap = c.hapInMissingFolder ? (dir_ / "none" / "x.hap").string() : hap_;
    const std::string ind = c.indInMissingFolder ? (dir_ / "none" / "x.ind").string() : ind_;
    int result;
    if (c.text == nullptr) {
      qm::Console io(in_, out_, err_);
      qm::ConsoleObserver told{io};
      result = qm::Infer_haplotypes((dir_ / "absent.txt").string(), hap, ind, told);
    } else {
      result = Run(c.text, hap, ind);
    }
    EXPECT_EQ(result, 1) << c.name;
    // An output file that cannot be made is first named with the reason.
    std::string expected = c.err;
    if (c.hapInMissingFolder || c.indInMissingFolder) {
      expected = "can not write " + (c.hapInMissingFolder ? hap : ind) +
                 ": No such file or directory\n" + expected;
    }
    EXPECT_EQ(err_.str(), expected) << c.name;
    EXPECT_EQ(qmtest::File_exists(hap_), c.hapWritten) << c.name;
    EXPECT_FALSE(qmtest::File_exists(ind_)) << c.name;
  }
}

}  // namespace
