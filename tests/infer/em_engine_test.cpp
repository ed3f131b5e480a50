// The EM engine: locus expansion, the M and E steps, trimming, EM to
// convergence and the per-locus procedure, against values worked by hand.
#include "infer/em_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using qm::CompactStore;

// Starts an engine run over locusCount loci with one assignment per subject:
// each subject is given as its first and second allele strings ('0' missing).
CompactStore Load_subjects(const std::vector<std::pair<std::string, std::string>>& subjects) {
  const size_t locusCount = subjects.empty() ? 0 : subjects[0].first.size();
  CompactStore store;
  store.locusCount = static_cast<int32_t>(locusCount);
  uint64_t key = 1;
  for (const auto& [first, second] : subjects) {
    std::vector<int8_t> a;
    std::vector<int8_t> b;
    for (char c : first) a.push_back(static_cast<int8_t>(c - '0'));
    for (char c : second) b.push_back(static_cast<int8_t>(c - '0'));
    EXPECT_TRUE(qm::Load_assignment(store, key, a.data(), b.data()));
    ++key;
  }
  store.capacity = 2 * subjects.size();
  EXPECT_TRUE(qm::Begin_loci(store));
  return store;
}

// The phased alleles of instance i.
std::string Phased(const CompactStore& store, size_t i, int32_t phased) {
  std::string text;
  for (int32_t j = 0; j < phased; ++j) {
    text += static_cast<char>('0' + qm::Compact_allele(store, i, static_cast<size_t>(j)));
  }
  return text;
}

// Assignments of the store in array order as "first,second".
std::vector<std::string> Assignments(const CompactStore& store) {
  std::vector<std::string> pairs;
  for (size_t i = 0; i + 1 < store.prefixClass.size(); i += 2) {
    pairs.push_back(Phased(store, i, store.phasedCount) + "," +
                    Phased(store, i + 1, store.phasedCount));
  }
  return pairs;
}

std::vector<double> Weights(const CompactStore& store) {
  std::vector<double> weights;
  for (size_t i = 0; i + 1 < store.weight.size(); i += 2) {
    EXPECT_EQ(store.weight[i], store.weight[i + 1]);
    weights.push_back(store.weight[i]);
  }
  return weights;
}

uint64_t Add_locus(CompactStore& store) {
  return qm::Add_locus_compact(store, qm::LocusKind::kGenotype);
}

TEST(AddLocus, HeterozygousSplitsOnlyAfterPrefixesDifferThenMissingGivesEightInOrder) {
  CompactStore store = Load_subjects({{"110", "220"}});
  EXPECT_EQ(Add_locus(store), 2u);  // identical empty prefixes: no split
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"1,2"}));
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0}));

  EXPECT_EQ(Add_locus(store), 4u);
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"11,22", "12,21"}));
  EXPECT_EQ(Weights(store), (std::vector<double>{0.5, 0.5}));

  // Nobody typed at locus 2: p = 0.5, and each 0.5 splits into four 0.125.
  EXPECT_EQ(Add_locus(store), 16u);
  EXPECT_EQ(Assignments(store),
            (std::vector<std::string>{"112,221", "111,222", "112,222", "111,221", "122,211",
                                      "121,212", "122,212", "121,211"}));
  EXPECT_EQ(Weights(store), std::vector<double>(8, 0.125));
  EXPECT_EQ(store.phasedCount, 3);
  // No more loci to add.
  EXPECT_EQ(Add_locus(store), 0u);
  EXPECT_EQ(store.prefixClass.size(), 16u);
}

TEST(AddLocus, MissingGenotypeAtFirstLocusSplitsByAlleleFrequency) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> typed;  // other subjects
    double p;                                                // allele-2 frequency
  };
  const std::vector<Case> cases = {
      {{{"1", "1"}, {"1", "2"}, {"2", "2"}}, 0.5},  // 3 of 6 typed alleles are 2
      {{}, 0.5},                                    // nobody typed: 0.5
      {{{"1", "1"}, {"1", "2"}}, 0.25},             // 1 of 4
      {{{"2", "2"}}, 1.0},                          // 2 of 2
  };
  for (const Case& c : cases) {
    auto subjects = c.typed;
    subjects.push_back({"0", "0"});
    CompactStore store = Load_subjects(subjects);
    const uint64_t count = Add_locus(store);
    ASSERT_EQ(count, 2 * c.typed.size() + 6);
    std::vector<std::string> pairs = Assignments(store);
    std::vector<double> weights = Weights(store);
    const size_t last = c.typed.size();
    EXPECT_EQ(pairs[last], "1,2");
    EXPECT_EQ(pairs[last + 1], "2,2");
    EXPECT_EQ(pairs[last + 2], "1,1");
    const double q = 1.0 - c.p;
    EXPECT_EQ(weights[last], 2.0 * c.p * q) << "p=" << c.p;
    EXPECT_EQ(weights[last + 1], c.p * c.p);
    EXPECT_EQ(weights[last + 2], q * q);
    for (size_t i = 0; i < last; ++i) EXPECT_EQ(weights[i], 1.0);
  }
}

TEST(AddLocus, MissingGenotypeAfterDifferingPrefixesGivesFourPhasings) {
  // Subject 2 is 1/2 at loci 0 and 1 (split), missing at locus 2, where
  // subject 1 is 2/2 and subject 3 is 1/2 in each of its two assignments:
  // p = (2 + 1 + 1) / 6.
  CompactStore store = Load_subjects({{"112", "112"}, {"110", "220"}, {"111", "222"}});
  Add_locus(store);
  Add_locus(store);
  ASSERT_EQ(Assignments(store),
            (std::vector<std::string>{"11,11", "11,22", "12,21", "11,22", "12,21"}));
  EXPECT_EQ(Add_locus(store), 2u + 16u + 8u);
  EXPECT_EQ(Assignments(store),
            (std::vector<std::string>{"112,112", "112,221", "111,222", "112,222", "111,221",
                                      "122,211", "121,212", "122,212", "121,211", "111,222",
                                      "112,221", "121,212", "122,211"}));
  const std::vector<double> weights = Weights(store);
  const double p = 4.0 / 6.0;
  const double q = 1.0 - p;
  const std::vector<double> perPhasing = {0.5 * (p * q), 0.5 * (p * q), 0.5 * (p * p),
                                          0.5 * (q * q)};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(weights[1 + i], perPhasing[i]);
    EXPECT_EQ(weights[5 + i], perPhasing[i]);
    EXPECT_EQ(weights[9 + i], 0.25);  // subject 3's phasings split in half again
  }
  EXPECT_EQ(weights[0], 1.0);
}

TEST(AddLocus, HaploidCompletionSplitsByAlleleFrequencyAndCountsCodeThree) {
  // Rows carried as two identical instances. Rows 1, 1, 2 and a missing one:
  // p = 2 / 6; the missing row gets allele 2 first, then allele 1.
  CompactStore store = Load_subjects({{"1", "1"}, {"1", "1"}, {"2", "2"}, {"0", "0"}});
  EXPECT_EQ(qm::Add_locus_compact(store, qm::LocusKind::kHaploid), 10u);
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"1,1", "1,1", "2,2", "2,2", "1,1"}));
  const double p = 2.0 / 6.0;
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0, 1.0, p, 1.0 - p}));

  // A 3 adds 3 + 3 - 2 = 4 to the allele-2 count: 4 of 8 typed, p = 0.5.
  CompactStore withThree =
      Load_subjects({{"3", "3"}, {"1", "1"}, {"1", "1"}, {"1", "1"}, {"0", "0"}});
  qm::Add_locus_compact(withThree, qm::LocusKind::kHaploid);
  EXPECT_EQ(Assignments(withThree),
            (std::vector<std::string>{"3,3", "1,1", "1,1", "1,1", "2,2", "1,1"}));
  EXPECT_EQ(Weights(withThree), (std::vector<double>{1.0, 1.0, 1.0, 1.0, 0.5, 0.5}));
}

// The three subjects of the worked example, phased through locus 1.
CompactStore Worked_example_after_two_loci() {
  CompactStore store = Load_subjects({{"11", "11"}, {"22", "22"}, {"11", "22"}});
  Add_locus(store);
  qm::Run_EM_compact(store);
  qm::Update_compact(store, qm::kPosteriorTrim, false, false);
  Add_locus(store);
  return store;
}

TEST(EmStep, WorkedExampleFirstIteration) {
  CompactStore store = Worked_example_after_two_loci();
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"11,11", "22,22", "11,22", "12,21"}));
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0, 0.5, 0.5}));

  qm::Estimate_compact(store, qm::kPriorTrim);
  EXPECT_DOUBLE_EQ(qm::Compact_frequency(store, 0), 5.0 / 12.0);  // 11: 1 + 1 + 0.5 of 6
  EXPECT_DOUBLE_EQ(qm::Compact_frequency(store, 3), 5.0 / 12.0);  // 22
  EXPECT_DOUBLE_EQ(qm::Compact_frequency(store, 6), 1.0 / 12.0);  // 12
  EXPECT_DOUBLE_EQ(qm::Compact_frequency(store, 7), 1.0 / 12.0);  // 21

  const double llh = qm::Update_compact(store, qm::kPosteriorTrim, false, false).logLikelihood;
  EXPECT_EQ(store.prefixClass.size(), 8u);
  const std::vector<double> weights = Weights(store);
  EXPECT_DOUBLE_EQ(weights[0], 1.0);
  EXPECT_DOUBLE_EQ(weights[2], 25.0 / 26.0);
  EXPECT_DOUBLE_EQ(weights[3], 1.0 / 26.0);
  // Identical haplotypes contribute f^2, different ones 2 f1 f2.
  EXPECT_NEAR(llh, 2.0 * std::log(25.0 / 144.0) + std::log(13.0 / 36.0), 1e-12);
}

TEST(EmStep, WorkedExampleConvergesAfterFiveIterations) {
  CompactStore store = Worked_example_after_two_loci();
  const qm::EmOutcome outcome = qm::Run_EM_compact(store);
  EXPECT_EQ(outcome.iterations, 5);
  EXPECT_NEAR(outcome.logLikelihood, std::log(1.0 / 32.0), 1e-9);
  const std::vector<double> weights = Weights(store);
  EXPECT_NEAR(weights[2], 1.0, 1e-15);
  EXPECT_GT(weights[3], 0.0);
  EXPECT_LT(weights[3], 1e-30);
}

TEST(EmStep, FirstIterationNeverStopsTheLoop) {
  // Nothing to estimate: the log-likelihood is the same in every iteration.
  CompactStore store = Load_subjects({{"1", "1"}, {"2", "2"}});
  Add_locus(store);
  EXPECT_EQ(qm::Run_EM_compact(store).iterations, 2);
}

TEST(PhaseLoci, WorkedExampleKeepsBothAssignmentsAndListsHaplotypesByFrequency) {
  CompactStore store = Load_subjects({{"11", "11"}, {"22", "22"}, {"11", "22"}});
  ASSERT_TRUE(qm::Phase_compact(store, qm::LocusKind::kGenotype));
  EXPECT_EQ(store.phasedCount, 2);
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"11,11", "22,22", "11,22", "12,21"}));
  EXPECT_EQ(Weights(store)[0], 1.0);  // a homozygous subject keeps weight 1

  const std::vector<uint32_t> distinct = qm::Distinct_compact(store);
  ASSERT_EQ(distinct.size(), 4u);
  // 11 and 22 sum the same weights in the same order: equal, haplotype order.
  EXPECT_EQ(Phased(store, distinct[0], 2), "11");
  EXPECT_EQ(Phased(store, distinct[1], 2), "22");
  EXPECT_EQ(Phased(store, distinct[2], 2), "12");
  EXPECT_EQ(Phased(store, distinct[3], 2), "21");
  EXPECT_NEAR(qm::Compact_frequency(store, distinct[0]), 0.5, 1e-15);
  EXPECT_EQ(qm::Compact_frequency(store, distinct[0]), qm::Compact_frequency(store, distinct[1]));
  // The first instance of each run represents it: subject 1's.
  EXPECT_EQ(distinct[0], 0u);
}

TEST(PhaseLoci, CullsAfterFourLociNotBefore) {
  // The doubly heterozygous subject has 2^(L-1) phasings; the two homozygous
  // subjects make 11..1/22..2 the only likely one. Without a culling pass all
  // are kept; after the fourth locus the improbable ones are released.
  struct Case {
    std::string ones;
    size_t count;  // instances after phasing
  };
  for (const Case& c : {Case{"111", 2 + 2 + 8}, Case{"1111", 2 + 2 + 2}}) {
    const std::string twos(c.ones.size(), '2');
    CompactStore store = Load_subjects({{c.ones, c.ones}, {twos, twos}, {c.ones, twos}});
    ASSERT_TRUE(qm::Phase_compact(store, qm::LocusKind::kGenotype));
    EXPECT_EQ(store.prefixClass.size(), c.count) << c.ones;
    EXPECT_EQ(Assignments(store)[2], c.ones + "," + twos);
    if (c.ones.size() == 4) {
      EXPECT_EQ(Weights(store)[2], 1.0);
    }
  }
}

TEST(PhaseLoci, EmptyStoreFailsAndNoLociSucceeds) {
  CompactStore empty;
  empty.locusCount = 3;
  EXPECT_FALSE(qm::Phase_compact(empty, qm::LocusKind::kGenotype));
  CompactStore none = Load_subjects({{"", ""}});
  EXPECT_TRUE(qm::Phase_compact(none, qm::LocusKind::kGenotype));
  EXPECT_EQ(none.prefixClass.size(), 2u);
}

// A store of phased assignments given directly: per assignment the subject
// key and the frequencies of its two haplotypes (a pair of equal
// frequencies stands for one haplotype drawn twice). Every haplotype has a
// class of its own, numbered in instance order.
struct Assignment {
  uint64_t key;
  double freqA;
  double freqB;
};
CompactStore Store_of(const std::vector<Assignment>& assignments) {
  CompactStore store;
  for (const Assignment& a : assignments) {
    EXPECT_TRUE(qm::Load_assignment(store, a.key, nullptr, nullptr));
  }
  EXPECT_TRUE(qm::Begin_loci(store));
  // The subjects share no work: each is worked out on its own.
  store.loadedKind.clear();
  store.subjectRep.clear();
  store.instanceSource.clear();
  store.sortedSource.clear();
  store.classFrequency.clear();
  store.prefixClass.clear();
  for (const Assignment& a : assignments) {
    const uint32_t first = static_cast<uint32_t>(store.classFrequency.size());
    store.classFrequency.push_back(a.freqA);
    if (a.freqA != a.freqB) store.classFrequency.push_back(a.freqB);
    store.prefixClass.push_back(first);
    store.prefixClass.push_back(static_cast<uint32_t>(store.classFrequency.size() - 1));
  }
  store.phasedCount = 1;
  qm::Derive_runs(store);
  return store;
}

TEST(Trimming, RareAssignmentIsReleasedAndTheSubjectRenormalised) {
  // Subject 1: 0.25 and 1e-4, posterior of the second 4e-4 < 0.001.
  CompactStore store = Store_of({{1, 0.5, 0.5}, {1, 0.01, 0.01}, {2, 0.5, 0.5}});
  // Without the trim flag nothing goes.
  double llh = qm::Update_compact(store, qm::kPosteriorTrim, false, false).logLikelihood;
  EXPECT_EQ(store.prefixClass.size(), 6u);
  EXPECT_NEAR(llh, std::log(0.2501) + std::log(0.25), 1e-12);
  // With it the rare one is released; the repeated pass gives the result.
  llh = qm::Trim_compact(store, qm::kPosteriorTrim).logLikelihood;
  EXPECT_EQ(store.prefixClass.size(), 4u);
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0}));
  EXPECT_EQ(qm::Compact_frequency(store, 0), 0.5);
  EXPECT_EQ(qm::Compact_key(store, 2), 2u);
  EXPECT_DOUBLE_EQ(llh, 2.0 * std::log(0.25));
  EXPECT_EQ(store.sorted.size(), 4u);
}

TEST(Trimming, SubjectWithoutKeeperKeepsItsFirstAssignment) {
  // 1001 equally likely phasings: each 1/1001 < 0.001.
  std::vector<Assignment> many(1001, Assignment{7, 0.1, 0.1});
  many.push_back({8, 0.3, 0.3});
  CompactStore store = Store_of(many);
  const double llh = qm::Trim_compact(store, qm::kPosteriorTrim).logLikelihood;
  EXPECT_EQ(store.prefixClass.size(), 4u);
  EXPECT_EQ(store.prefixClass[0], 0u);  // the first assignment is the one kept
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0}));
  EXPECT_DOUBLE_EQ(llh, std::log(0.01) + std::log(0.09));
}

TEST(Trimming, ZeroLikelihoodSubjectEndsAfterOneMorePass) {
  CompactStore store = Store_of({{1, 0.0, 0.2}, {1, 0.0, 0.0}, {2, 0.5, 0.5}});
  // Without trimming its weights stay 0 and it adds nothing to the llh.
  double llh = qm::Update_compact(store, qm::kPosteriorTrim, false, false).logLikelihood;
  EXPECT_EQ(store.prefixClass.size(), 6u);
  EXPECT_EQ(Weights(store), (std::vector<double>{0.0, 0.0, 1.0}));
  EXPECT_DOUBLE_EQ(llh, std::log(0.25));
  llh = qm::Trim_compact(store, qm::kPosteriorTrim).logLikelihood;
  EXPECT_EQ(store.prefixClass.size(), 4u);
  EXPECT_EQ(store.prefixClass[0], 0u);  // the first assignment is the one kept
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0}));
  EXPECT_DOUBLE_EQ(llh, std::log(0.25));
}

TEST(Capacity, EstimateFromMemoryBudget) {
  // (499.5e6 - 603 * 3) / 44 = 11352231.6...
  EXPECT_EQ(qm::Capacity_estimate(500.0, 603, 3.0), 11352231u);
  EXPECT_EQ(qm::Capacity_estimate(0.5, 0, 3.0), 0u);
  EXPECT_EQ(qm::Capacity_estimate(1.0, 1000000, 3.0), 0u);
}

}  // namespace
