#include "infer/inference_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"

namespace {

using qm::AlleleTable;
using qm::HaplotypeInstance;

HaplotypeInstance Record(uint64_t key, double frequency, double weight,
                         std::vector<int8_t> alleles) {
  HaplotypeInstance record;
  record.subjectKey = key;
  record.frequency = frequency;
  record.weight = weight;
  record.alleles = std::move(alleles);
  return record;
}

std::vector<HaplotypeInstance*> References(std::vector<HaplotypeInstance>& records) {
  std::vector<HaplotypeInstance*> references;
  for (HaplotypeInstance& record : records) references.push_back(&record);
  return references;
}

// Locus 1 lettered A/G, locus 2 numeric, locus 3 lettered C/T.
const std::vector<AlleleTable> kTables = {
    {qm::kCodingLetters, 'A', 'G'}, {qm::kCodingNumeric, 0, 0}, {qm::kCodingLetters, 'C', 'T'}};

TEST(WriteEstimates, FrequencyFileBody) {
  const std::vector<std::string> names = {"rs1", "snp22", "a"};
  std::vector<HaplotypeInstance> records = {
      Record(1, 0.5, 1.0, {1, 2, 2}),
      Record(2, 0.25, 1.0, {2, 1, 1}),
      Record(3, 0.125, 1.0, {1, 0, 0}),  // a missing letter prints as a blank
      Record(4, 0.125, 1.0, {2, 2, 1}),
  };
  std::ostringstream file;
  std::vector<size_t> choices = {42};
  qm::Reset_random();
  const size_t written = qm::WriteEstimates(file, 3, names, kTables, References(records),
                                            qm::EstimateMode::kFrequency, 0.0, choices);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(file.str(),
            "\n"
            "rsa\n"
            "sn \n"
            "1p \n"
            " 2 \n"
            " 2 \tProbability\tCumulative\n"
            "\n"
            "A2T\t   0.500000\t  0.500000\n"
            "G1C\t   0.250000\t  0.750000\n"
            "A0 \t   0.125000\t  0.875000\n"
            "G2C\t   0.125000\t  1.000000\n"
            "//");
  // The frequency body chooses nothing: no draw, choices untouched.
  EXPECT_EQ(qm::Next_rand15(), 16838);
  EXPECT_EQ(choices, std::vector<size_t>{42});
}

// Three subjects: one assignment; two equal ones; three of different weight.
std::vector<HaplotypeInstance> Assignments() {
  return {
      Record(1, 0, 1.0, {1, 1, 1}), Record(1, 0, 1.0, {1, 1, 2}),
      Record(2, 0, 0.5, {1, 2, 1}), Record(2, 0, 0.5, {2, 1, 2}),
      Record(2, 0, 0.5, {1, 1, 1}), Record(2, 0, 0.5, {2, 2, 2}),
      Record(3, 0, 0.2, {1, 1, 1}), Record(3, 0, 0.2, {2, 2, 2}),
      Record(3, 0, 0.7, {2, 0, 1}), Record(3, 0, 0.7, {1, 2, 2}),
      Record(3, 0, 0.1, {1, 1, 2}), Record(3, 0, 0.1, {2, 2, 1}),
  };
}

TEST(WriteEstimates, AssignmentFileTakesOneLargestAssignmentPerSubject) {
  // The generator's values are 16838, 5758, 10113, 17515, 31051, 5627: subject 2
  // gets its first assignment for a draw below 16384 and its second above.
  struct Case {
    int skipped;      // draws made before writing
    double threshold;
    std::vector<size_t> choices;
  };
  const std::vector<Case> cases = {
      {0, 1.0, {0, 2, 8}},
      {2, 1.0, {0, 4, 8}},
      {0, 3.0, {0, 2, 8}},  // a threshold above 1 counts as 1
  };
  for (const Case& c : cases) {
    std::vector<HaplotypeInstance> records = Assignments();
    std::ostringstream file;
    std::vector<size_t> choices;
    qm::Reset_random();
    for (int i = 0; i < c.skipped; ++i) qm::Next_rand15();
    const size_t written = qm::WriteEstimates(file, 3, {}, kTables, References(records),
                                              qm::EstimateMode::kAssignment, c.threshold, choices);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(choices, c.choices);
    const std::string second = c.choices[1] == 2 ? "121\n212\n" : "111\n222\n";
    // Digits whatever letters the input used, so the file reads back as
    // haplotype data.
    EXPECT_EQ(file.str(), "111\n112\n" + second + "201\n122\n//");
    // Exactly one draw per subject, also for single candidates.
    EXPECT_EQ(qm::Next_rand15(), c.skipped == 0 ? 17515 : 5627 /* the sixth value */);
  }
}

TEST(WriteEstimates, ThresholdZeroMakesEveryAssignmentACandidate) {
  std::vector<HaplotypeInstance> records = Assignments();
  std::ostringstream file;
  std::vector<size_t> choices;
  qm::Reset_random();
  // Subject 3 has three candidates; the third draw 10113 gives
  // floor(10113.5 / 32768 x 3) = 0, its first assignment.
  qm::WriteEstimates(file, 3, {}, kTables, References(records), qm::EstimateMode::kAssignment,
                     0.0, choices);
  EXPECT_EQ(choices, (std::vector<size_t>{0, 2, 6}));
}

TEST(WriteCompletions, WritesTheFirstHaplotypeOfEachChoice) {
  const std::vector<AlleleTable> numeric(3, AlleleTable{qm::kCodingNumeric, 0, 0});
  std::vector<HaplotypeInstance> records = {
      Record(1, 0, 1.0, {1, 1, 2}), Record(1, 0, 1.0, {1, 1, 2}),
      Record(2, 0, 0.3, {1, 1, 1}), Record(2, 0, 0.3, {1, 1, 1}),
      Record(2, 0, 0.7, {1, 2, 3}), Record(2, 0, 0.7, {1, 2, 3}),
      Record(3, 0, 0.5, {2, 2, 1}), Record(3, 0, 0.5, {2, 2, 1}),
      Record(3, 0, 0.5, {2, 2, 2}), Record(3, 0, 0.5, {2, 2, 2}),
  };
  std::ostringstream file;
  std::vector<size_t> choices;
  qm::Reset_random();
  const size_t written =
      qm::WriteCompletions(file, 3, numeric, References(records), 1.0, choices);
  EXPECT_EQ(written, 3u);
  // Row 3's tie is decided by the third draw, 10113: its first completion.
  EXPECT_EQ(choices, (std::vector<size_t>{0, 4, 6}));
  EXPECT_EQ(file.str(), "112\n123\n221\n//");
  EXPECT_EQ(qm::Next_rand15(), 17515);
}

}  // namespace
