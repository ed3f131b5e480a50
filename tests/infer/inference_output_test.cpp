#include "infer/inference_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"
#include "infer/assignment_choice.h"

namespace {

using qm::AlleleTable;

// One instance given by hand: its subject key, its haplotype's frequency,
// its weight and its alleles.
struct Record {
  uint64_t key;
  double frequency;
  double weight;
  std::vector<int8_t> alleles;
};

// A compact store holding the records, two to an assignment, as loaded rows
// with nothing phased: record i is instance i, in a class of its own with
// the record's frequency.
qm::CompactStore Store_of(const std::vector<Record>& records) {
  qm::CompactStore store;
  store.locusCount = records.empty() ? 0 : static_cast<int32_t>(records[0].alleles.size());
  uint32_t subject = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    store.rows.insert(store.rows.end(), r.alleles.begin(), r.alleles.end());
    store.rowKey.push_back(r.key);
    store.prefixClass.push_back(static_cast<uint32_t>(i));
    store.weight.push_back(r.weight);
    store.classFrequency.push_back(r.frequency);
    if (i % 2 == 0) {
      if (i > 0 && r.key != records[i - 2].key) ++subject;
      store.origin.push_back(static_cast<uint32_t>(i / 2));
      store.loadedSubject.push_back(subject);
    }
  }
  return store;
}

// Locus 1 lettered A/G, locus 2 numeric, locus 3 lettered C/T.
const std::vector<AlleleTable> kTables = {
    {qm::kCodingLetters, 'A', 'G'}, {qm::kCodingNumeric, 0, 0}, {qm::kCodingLetters, 'C', 'T'}};

TEST(Write_frequencies, FrequencyFileBody) {
  const std::vector<std::string> names = {"rs1", "snp22", "a"};
  const qm::CompactStore store = Store_of({
      {1, 0.5, 1.0, {1, 2, 2}},
      {1, 0.25, 1.0, {2, 1, 1}},
      {2, 0.125, 1.0, {1, 0, 0}},  // a missing letter prints as a blank
      {2, 0.125, 1.0, {2, 2, 1}},
  });
  std::ostringstream file;
  qm::Reset_random();
  const std::vector<uint32_t> distinct = {0, 1, 2, 3};
  const size_t written = qm::Write_frequencies(file, names, kTables, store, distinct);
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
  // The frequency body chooses nothing: no draw.
  EXPECT_EQ(qm::Next_rand15(), 16838);
}

// Three subjects: one assignment; two equal ones; three of different weight.
qm::CompactStore Assignments() {
  return Store_of({
      {1, 0, 1.0, {1, 1, 1}}, {1, 0, 1.0, {1, 1, 2}},
      {2, 0, 0.5, {1, 2, 1}}, {2, 0, 0.5, {2, 1, 2}},
      {2, 0, 0.5, {1, 1, 1}}, {2, 0, 0.5, {2, 2, 2}},
      {3, 0, 0.2, {1, 1, 1}}, {3, 0, 0.2, {2, 2, 2}},
      {3, 0, 0.7, {2, 0, 1}}, {3, 0, 0.7, {1, 2, 2}},
      {3, 0, 0.1, {1, 1, 2}}, {3, 0, 0.1, {2, 2, 1}},
  });
}

TEST(Choose_assignments, AssignmentFileTakesOneLargestAssignmentPerSubject) {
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
    const qm::CompactStore store = Assignments();
    std::ostringstream file;
    qm::Reset_random();
    for (int i = 0; i < c.skipped; ++i) qm::Next_rand15();
    const std::vector<size_t> choices = qm::Choose_assignments(store, c.threshold);
    for (const size_t chosen : choices) {
      file << qm::Digit_line(store, chosen, 3) << "\n" << qm::Digit_line(store, chosen + 1, 3) << "\n";
    }
    file << "//";
    EXPECT_EQ(choices, c.choices);
    const std::string second = c.choices[1] == 2 ? "121\n212\n" : "111\n222\n";
    // Digits whatever letters the input used, so the file reads back as
    // haplotype data.
    EXPECT_EQ(file.str(), "111\n112\n" + second + "201\n122\n//");
    // Exactly one draw per subject, also for single candidates.
    EXPECT_EQ(qm::Next_rand15(), c.skipped == 0 ? 17515 : 5627 /* the sixth value */);
  }
}

TEST(Choose_assignments, ThresholdZeroMakesEveryAssignmentACandidate) {
  const qm::CompactStore store = Assignments();
  qm::Reset_random();
  // Subject 3 has three candidates; the third draw 10113 gives
  // floor(10113.5 / 32768 x 3) = 0, its first assignment.
  EXPECT_EQ(qm::Choose_assignments(store, 0.0), (std::vector<size_t>{0, 2, 6}));
}

TEST(Write_completions, WritesTheFirstHaplotypeOfEachChoice) {
  const std::vector<AlleleTable> numeric(3, AlleleTable{qm::kCodingNumeric, 0, 0});
  const qm::CompactStore store = Store_of({
      {1, 0, 1.0, {1, 1, 2}}, {1, 0, 1.0, {1, 1, 2}},
      {2, 0, 0.3, {1, 1, 1}}, {2, 0, 0.3, {1, 1, 1}},
      {2, 0, 0.7, {1, 2, 3}}, {2, 0, 0.7, {1, 2, 3}},
      {3, 0, 0.5, {2, 2, 1}}, {3, 0, 0.5, {2, 2, 1}},
      {3, 0, 0.5, {2, 2, 2}}, {3, 0, 0.5, {2, 2, 2}},
  });
  std::ostringstream file;
  std::vector<size_t> choices;
  qm::Reset_random();
  const size_t written = qm::Write_completions(file, numeric, store, 1.0, choices);
  EXPECT_EQ(written, 3u);
  // Row 3's tie is decided by the third draw, 10113: its first completion.
  EXPECT_EQ(choices, (std::vector<size_t>{0, 4, 6}));
  EXPECT_EQ(file.str(), "112\n123\n221\n//");
  EXPECT_EQ(qm::Next_rand15(), 17515);
}

}  // namespace
