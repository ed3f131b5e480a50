// EM completion of missing alleles in haplotype rows.
#include "infer/em_completion.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "infer/em_engine.h"
#include "base/random.h"
#include "support/test_support.h"
#include "support/matrix_fixtures.h"

namespace {

using qmtest::Matrix_of;
using qmtest::Rows_of;
using qmtest::ConsoleCapture;

TEST(HandleMissing2, CompletesFromTheOtherRowsAndCarriesCodeThree) {
  // At SNP 2 the typed rows give p = (2 + 4) / 10 (a 3 adds 4); EM then
  // settles the missing row on 11, the haplotype of three rows, over 12.
  const std::vector<std::string> rows = {"112", "112", "112", "122", "102", "132"};
  const qm::AlleleMatrix read = Matrix_of(rows);
  qm::AlleleMatrix working = read;
  const auto dir = qmtest::Scratch_dir("em_completion_small");
  const std::string name = (dir / "in.ind").string();
  ConsoleCapture capture;
  ASSERT_TRUE(qm::Handle_missing2(read, working, name, capture.observer));
  EXPECT_EQ(Rows_of(working),
            (std::vector<std::string>{"112", "112", "112", "122", "112", "132"}));
  EXPECT_EQ(Rows_of(read), rows);
  EXPECT_EQ(qmtest::Read_file(name), "112\n112\n112\n122\n112\n132\n//");
  // (499.5e6 - 3 x 3) / 44 = 11352272.5...; three loci print no culling lines.
  EXPECT_EQ(
      capture.out.str(),
      "Applying EM to handle missing data!\n"
      "Maximum memory usage            :      500.0 Mb\n"
      "Maximum haplotype instances     :   11352272\n"
      "\nEM convergence criteria\n"
      "\tMaximum iterations      :        100\n"
      "\tTolerated LLH change    :     0.0001\n"
      "Haplotype estimation output to : " +
          name +
          "\n"
          "\n"
          "6 possible estimated haplotypes to 6 input haplotypes with missing data written to "
          "output file " +
          name + "\n");
  EXPECT_EQ(capture.err.str(), "");
}

TEST(HandleMissing2, SnpMissingInEveryRowIsDrawnPerRow) {
  // SNP 4 is missing everywhere: p = 0.5 and both completions of every row
  // keep weight 0.5 (the culling after the fourth SNP removes neither). The
  // candidates are allele 2 then allele 1; the draws 16838, 5758 and 10113
  // pick candidates 1, 0 and 0.
  const qm::AlleleMatrix read = Matrix_of({"11101", "11101", "11101"});
  qm::AlleleMatrix working = read;
  const auto dir = qmtest::Scratch_dir("em_completion_drawn");
  const std::string name = (dir / "x.ind").string();
  qm::Reset_random();
  ConsoleCapture capture;
  ASSERT_TRUE(qm::Handle_missing2(read, working, name, capture.observer));
  EXPECT_EQ(Rows_of(working), (std::vector<std::string>{"11111", "11121", "11121"}));
  EXPECT_EQ(qmtest::Read_file(name), "11111\n11121\n11121\n//");
  EXPECT_NE(capture.out.str().find("\nRare haplotype assignments are culled every 5 loci\n"
                                   "Thresholds for trimming\n"
                                   "\tPrior probability       :          0\n"
                                   "\tPosterior probability   :      0.001\n"
                                   "\nEM convergence criteria\n"),
            std::string::npos);
}

TEST(HandleMissing2, FailuresLeaveTheWorkingMatrixUnchanged) {
  const auto dir = qmtest::Scratch_dir("em_completion_failures");
  struct Case {
    const char* what;
    qm::AlleleMatrix read;
    qm::AlleleMatrix working;
    std::string name;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"unwritable file", Matrix_of({"10", "12"}), Matrix_of({"10", "12"}),
       (dir / "missing" / "x.ind").string(), "Error opening output file\n"},
      {"working matrix of more SNPs", Matrix_of({"10", "12"}), Matrix_of({"101", "121"}),
       (dir / "x.ind").string(), "wrong in Handle_missing2!\n"},
      {"working matrix of more rows", Matrix_of({"10", "12"}), Matrix_of({"10", "12", "11"}),
       (dir / "x.ind").string(), "wrong in Handle_missing2!\n"},
      {"no row", qm::AlleleMatrix(0, 2), qm::AlleleMatrix(0, 2), (dir / "x.ind").string(),
       "Insufficient memory\n"},
  };
  for (const Case& c : cases) {
    const qm::AlleleMatrix& read = c.read;
    qm::AlleleMatrix working = c.working;
    const qm::AlleleMatrix before = working;
    ConsoleCapture capture;
    EXPECT_FALSE(qm::Handle_missing2(read, working, c.name, capture.observer)) << c.what;
    EXPECT_EQ(working, before) << c.what;
    // An output file that cannot be made is first named with the reason.
    const std::string expected =
        std::string(c.err) == "Error opening output file\n"
            ? "can not write " + c.name + ": No such file or directory\n" + c.err
            : std::string(c.err);
    EXPECT_EQ(capture.err.str(), expected) << c.what;
  }
}

}  // namespace
