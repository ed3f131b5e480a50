// The EM engine: locus expansion, the M and E steps, trimming, EM to
// convergence and the per-locus procedure, against values worked by hand.
#include "infer/em_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using qm::InstanceStore;

// Starts an engine run over locusCount loci with one assignment per subject:
// each subject is given as its first and second allele strings ('0' missing).
InstanceStore Load_subjects(const std::vector<std::pair<std::string, std::string>>& subjects) {
  const size_t locusCount = subjects.empty() ? 0 : subjects[0].first.size();
  InstanceStore store;
  store.locusCount = static_cast<int32_t>(locusCount);
  store.phasedCount = 0;
  uint64_t key = 1;
  for (const auto& [first, second] : subjects) {
    for (const std::string* text : {&first, &second}) {
      std::vector<int8_t> alleles;
      for (char c : *text) alleles.push_back(static_cast<int8_t>(c - '0'));
      store.subjectOrdered.push_back(qm::New_instance(key, 0.0, 1.0, alleles.data(), locusCount));
    }
    ++key;
  }
  store.capacity = store.subjectOrdered.size();
  return store;
}

// The phased alleles of an instance; every instance of the tests' stores is
// phased as far as its alleles go once the loci are added.
std::string Phased(const qm::HaplotypeInstance& instance, int32_t phased) {
  std::string text;
  for (int32_t i = 0; i < phased; ++i) {
    text += static_cast<char>('0' + instance.alleles[static_cast<size_t>(i)]);
  }
  return text;
}

// Assignments of the store in array order as "first,second".
std::vector<std::string> Assignments(const InstanceStore& store) {
  std::vector<std::string> pairs;
  for (size_t i = 0; i + 1 < store.subjectOrdered.size(); i += 2) {
    pairs.push_back(Phased(*store.subjectOrdered[i], store.phasedCount) + "," +
                    Phased(*store.subjectOrdered[i + 1], store.phasedCount));
  }
  return pairs;
}

std::vector<double> Weights(const InstanceStore& store) {
  std::vector<double> weights;
  for (size_t i = 0; i + 1 < store.subjectOrdered.size(); i += 2) {
    EXPECT_EQ(store.subjectOrdered[i]->weight, store.subjectOrdered[i + 1]->weight);
    weights.push_back(store.subjectOrdered[i]->weight);
  }
  return weights;
}

TEST(AddLocus, HeterozygousSplitsOnlyAfterPrefixesDifferThenMissingGivesEightInOrder) {
  InstanceStore store = Load_subjects({{"110", "220"}});
  EXPECT_EQ(qm::Add_locus(store), 2u);  // identical empty prefixes: no split
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"1,2"}));
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0}));

  EXPECT_EQ(qm::Add_locus(store), 4u);
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"11,22", "12,21"}));
  EXPECT_EQ(Weights(store), (std::vector<double>{0.5, 0.5}));

  // Nobody typed at locus 2: p = 0.5, and each 0.5 splits into four 0.125.
  EXPECT_EQ(qm::Add_locus(store), 16u);
  EXPECT_EQ(Assignments(store),
            (std::vector<std::string>{"112,221", "111,222", "112,222", "111,221", "122,211",
                                      "121,212", "122,212", "121,211"}));
  EXPECT_EQ(Weights(store), std::vector<double>(8, 0.125));
  EXPECT_EQ(store.phasedCount, 3);
  // No more loci to add.
  EXPECT_EQ(qm::Add_locus(store), 0u);
  EXPECT_EQ(store.subjectOrdered.size(), 16u);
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
    InstanceStore store = Load_subjects(subjects);
    const uint64_t count = qm::Add_locus(store);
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
  InstanceStore store = Load_subjects({{"112", "112"}, {"110", "220"}, {"111", "222"}});
  qm::Add_locus(store);
  qm::Add_locus(store);
  ASSERT_EQ(Assignments(store),
            (std::vector<std::string>{"11,11", "11,22", "12,21", "11,22", "12,21"}));
  EXPECT_EQ(qm::Add_locus(store), 2u + 16u + 8u);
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
  InstanceStore store = Load_subjects({{"1", "1"}, {"1", "1"}, {"2", "2"}, {"0", "0"}});
  EXPECT_EQ(qm::Add_locus_haploid(store), 10u);
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"1,1", "1,1", "2,2", "2,2", "1,1"}));
  const double p = 2.0 / 6.0;
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0, 1.0, p, 1.0 - p}));

  // A 3 adds 3 + 3 - 2 = 4 to the allele-2 count: 4 of 8 typed, p = 0.5.
  InstanceStore withThree =
      Load_subjects({{"3", "3"}, {"1", "1"}, {"1", "1"}, {"1", "1"}, {"0", "0"}});
  qm::Add_locus_haploid(withThree);
  EXPECT_EQ(Assignments(withThree),
            (std::vector<std::string>{"3,3", "1,1", "1,1", "1,1", "2,2", "1,1"}));
  EXPECT_EQ(Weights(withThree), (std::vector<double>{1.0, 1.0, 1.0, 1.0, 0.5, 0.5}));
}

// The three subjects of the worked example, phased through locus 1.
InstanceStore Worked_example_after_two_loci() {
  InstanceStore store = Load_subjects({{"11", "11"}, {"22", "22"}, {"11", "22"}});
  qm::Add_locus(store);
  qm::Run_EM(store);
  double llh = 0.0;
  qm::Update_weights(store, qm::kPosteriorTrim, llh, false);
  qm::Add_locus(store);
  return store;
}

TEST(EmStep, WorkedExampleFirstIteration) {
  InstanceStore store = Worked_example_after_two_loci();
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"11,11", "22,22", "11,22", "12,21"}));
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0, 0.5, 0.5}));

  qm::Estimate_freq(store, qm::kPriorTrim);
  const auto& slots = store.subjectOrdered;
  EXPECT_DOUBLE_EQ(slots[0]->frequency, 5.0 / 12.0);  // 11: 1 + 1 + 0.5 of 6
  EXPECT_DOUBLE_EQ(slots[3]->frequency, 5.0 / 12.0);  // 22
  EXPECT_DOUBLE_EQ(slots[6]->frequency, 1.0 / 12.0);  // 12
  EXPECT_DOUBLE_EQ(slots[7]->frequency, 1.0 / 12.0);  // 21

  double llh = 0.0;
  EXPECT_EQ(qm::Update_weights(store, qm::kPosteriorTrim, llh, false), 8u);
  const std::vector<double> weights = Weights(store);
  EXPECT_DOUBLE_EQ(weights[0], 1.0);
  EXPECT_DOUBLE_EQ(weights[2], 25.0 / 26.0);
  EXPECT_DOUBLE_EQ(weights[3], 1.0 / 26.0);
  // Identical haplotypes contribute f^2, different ones 2 f1 f2.
  EXPECT_NEAR(llh, 2.0 * std::log(25.0 / 144.0) + std::log(13.0 / 36.0), 1e-12);
}

TEST(EmStep, WorkedExampleConvergesAfterFiveIterations) {
  InstanceStore store = Worked_example_after_two_loci();
  const qm::EmOutcome outcome = qm::Run_EM(store);
  EXPECT_EQ(outcome.iterations, 5);
  EXPECT_NEAR(outcome.logLikelihood, std::log(1.0 / 32.0), 1e-9);
  const std::vector<double> weights = Weights(store);
  EXPECT_NEAR(weights[2], 1.0, 1e-15);
  EXPECT_GT(weights[3], 0.0);
  EXPECT_LT(weights[3], 1e-30);
}

TEST(EmStep, FirstIterationNeverStopsTheLoop) {
  // Nothing to estimate: the log-likelihood is the same in every iteration.
  InstanceStore store = Load_subjects({{"1", "1"}, {"2", "2"}});
  qm::Add_locus(store);
  EXPECT_EQ(qm::Run_EM(store).iterations, 2);
}

TEST(PhaseLoci, WorkedExampleKeepsBothAssignmentsAndListsHaplotypesByFrequency) {
  InstanceStore store = Load_subjects({{"11", "11"}, {"22", "22"}, {"11", "22"}});
  ASSERT_TRUE(qm::Phase_loci(store, qm::LocusKind::kGenotype));
  EXPECT_EQ(store.phasedCount, 2);
  EXPECT_EQ(Assignments(store), (std::vector<std::string>{"11,11", "22,22", "11,22", "12,21"}));
  EXPECT_EQ(Weights(store)[0], 1.0);  // a homozygous subject keeps weight 1

  const std::vector<qm::HaplotypeInstance*> distinct = qm::Distinct_by_frequency(store);
  ASSERT_EQ(distinct.size(), 4u);
  EXPECT_EQ(qm::Count_distinct(store), 4u);
  // The first of each run of the sorted array, in haplotype order: 11, 12, 21, 22.
  std::vector<std::string> collected;
  for (const qm::HaplotypeInstance* instance : qm::Collect_distinct(store)) {
    collected.push_back(Phased(*instance, 2));
  }
  EXPECT_EQ(collected, (std::vector<std::string>{"11", "12", "21", "22"}));
  // 11 and 22 sum the same weights in the same order: equal, haplotype order.
  EXPECT_EQ(Phased(*distinct[0], 2), "11");
  EXPECT_EQ(Phased(*distinct[1], 2), "22");
  EXPECT_EQ(Phased(*distinct[2], 2), "12");
  EXPECT_EQ(Phased(*distinct[3], 2), "21");
  EXPECT_NEAR(distinct[0]->frequency, 0.5, 1e-15);
  EXPECT_EQ(distinct[0]->frequency, distinct[1]->frequency);
  // The first instance of each run represents it: subject 1's.
  EXPECT_EQ(distinct[0], store.subjectOrdered[0].get());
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
    InstanceStore store = Load_subjects({{c.ones, c.ones}, {twos, twos}, {c.ones, twos}});
    ASSERT_TRUE(qm::Phase_loci(store, qm::LocusKind::kGenotype));
    EXPECT_EQ(store.subjectOrdered.size(), c.count) << c.ones;
    EXPECT_EQ(Assignments(store)[2], c.ones + "," + twos);
    if (c.ones.size() == 4) {
      EXPECT_EQ(Weights(store)[2], 1.0);
    }
  }
}

TEST(PhaseLoci, EmptyStoreFailsAndNoLociSucceeds) {
  InstanceStore empty;
  empty.locusCount = 3;
  EXPECT_FALSE(qm::Phase_loci(empty, qm::LocusKind::kGenotype));
  InstanceStore none = Load_subjects({{"", ""}});
  EXPECT_TRUE(qm::Phase_loci(none, qm::LocusKind::kGenotype));
}

// A store of one phased locus whose assignments are given directly: per
// assignment the subject key and the two frequencies (a pair of equal
// frequencies stands for one haplotype drawn twice).
struct Assignment {
  uint64_t key;
  double freqA;
  double freqB;
};
InstanceStore Store_of(const std::vector<Assignment>& assignments) {
  InstanceStore store;
  store.locusCount = 1;
  store.phasedCount = 1;
  for (const Assignment& a : assignments) {
    const int8_t one = 1;
    const int8_t two = 2;
    const bool same = a.freqA == a.freqB;
    store.subjectOrdered.push_back(qm::New_instance(a.key, a.freqA, 1.0, &one, 1));
    store.subjectOrdered.push_back(qm::New_instance(a.key, a.freqB, 1.0, same ? &one : &two, 1));
  }
  qm::Sort_by_prefix(store);
  return store;
}

TEST(Trimming, RareAssignmentIsReleasedAndTheSubjectRenormalised) {
  // Subject 1: 0.25 and 1e-4, posterior of the second 4e-4 < 0.001.
  InstanceStore store = Store_of({{1, 0.5, 0.5}, {1, 0.01, 0.01}, {2, 0.5, 0.5}});
  double llh = 0.0;
  // Without the trim flag nothing goes.
  EXPECT_EQ(qm::Update_weights(store, qm::kPosteriorTrim, llh, false), 6u);
  EXPECT_NEAR(llh, std::log(0.2501) + std::log(0.25), 1e-12);
  // With it the rare one is released; the repeated pass gives the result.
  EXPECT_EQ(qm::Update_weights(store, qm::kPosteriorTrim, llh, true), 4u);
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0}));
  EXPECT_EQ(store.subjectOrdered[0]->frequency, 0.5);
  EXPECT_DOUBLE_EQ(llh, 2.0 * std::log(0.25));
  EXPECT_EQ(store.haplotypeSorted.size(), 4u);
}

TEST(Trimming, SubjectWithoutKeeperKeepsItsFirstAssignment) {
  // 1001 equally likely phasings: each 1/1001 < 0.001.
  std::vector<Assignment> many(1001, Assignment{7, 0.1, 0.1});
  many.push_back({8, 0.3, 0.3});
  InstanceStore store = Store_of(many);
  const qm::HaplotypeInstance* first = store.subjectOrdered[0].get();
  double llh = 0.0;
  EXPECT_EQ(qm::Update_weights(store, qm::kPosteriorTrim, llh, true), 4u);
  EXPECT_EQ(store.subjectOrdered[0].get(), first);
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0}));
  EXPECT_DOUBLE_EQ(llh, std::log(0.01) + std::log(0.09));
}

TEST(Trimming, ZeroLikelihoodSubjectEndsAfterOneMorePass) {
  InstanceStore store = Store_of({{1, 0.0, 0.2}, {1, 0.0, 0.0}, {2, 0.5, 0.5}});
  double llh = 0.0;
  // Without trimming its weights stay 0 and it adds nothing to the llh.
  EXPECT_EQ(qm::Update_weights(store, qm::kPosteriorTrim, llh, false), 6u);
  EXPECT_EQ(Weights(store), (std::vector<double>{0.0, 0.0, 1.0}));
  EXPECT_DOUBLE_EQ(llh, std::log(0.25));
  const qm::HaplotypeInstance* first = store.subjectOrdered[0].get();
  EXPECT_EQ(qm::Update_weights(store, qm::kPosteriorTrim, llh, true), 4u);
  EXPECT_EQ(store.subjectOrdered[0].get(), first);
  EXPECT_EQ(Weights(store), (std::vector<double>{1.0, 1.0}));
  EXPECT_DOUBLE_EQ(llh, std::log(0.25));
}

TEST(Compare, PrefixIsSignedLexicographicOverPhasedLociOnly) {
  struct Case {
    std::vector<int8_t> a;
    std::vector<int8_t> b;
    int32_t phased;
    int expected;
  };
  const std::vector<int8_t> base = {1, 1, 2, 1, 2, 2, 1, 1, 2, 1, 1, 2, 1, 2, 2, 1, 1, 1, 2, 1};
  auto with = [&base](std::vector<std::pair<size_t, int8_t>> changes) {
    std::vector<int8_t> changed = base;
    for (auto [at, value] : changes) changed[at] = value;
    return changed;
  };
  const std::vector<Case> cases = {
      {base, with({{0, 2}}), 0, 0},            // nothing phased: all equal
      {base, with({{5, 1}}), 5, 0},            // difference beyond the phased loci
      {base, with({{5, 1}}), 6, 1},            // 2 > 1 at locus 5
      {with({{10, 0}}), base, 20, -1},         // inside the second eight, 0 < 1
      {with({{9, 2}, {12, 0}}), base, 20, 1},  // the first of two differences decides
      {with({{19, 3}}), base, 20, 1},          // the last locus decides
      {with({{2, -1}}), base, 20, -1},         // signed: -1 < 2
      {base, with({{3, 2}}), 20, -1},         {base, base, 20, 0},
  };
  for (const Case& c : cases) {
    auto a = qm::New_instance(1, 0.0, 1.0, c.a.data(), 20);
    auto b = qm::New_instance(2, 0.0, 1.0, c.b.data(), 20);
    EXPECT_EQ(qm::Compare_prefix(*a, *b, c.phased), c.expected) << c.phased;
    EXPECT_EQ(qm::Compare_prefix(*b, *a, c.phased), -c.expected) << c.phased;
  }
  auto big = qm::New_instance(1, 0.3, 1.0, nullptr, 20);
  auto small = qm::New_instance(1, 0.2, 1.0, nullptr, 20);
  EXPECT_EQ(qm::Compare_freq(*big, *small), -1);
  EXPECT_EQ(qm::Compare_freq(*small, *big), 1);
  EXPECT_EQ(qm::Compare_freq(*big, *big), 0);
  EXPECT_EQ(big->alleles, std::vector<int8_t>(20, 0));
}

TEST(Capacity, EstimateFromMemoryBudget) {
  // (499.5e6 - 603 * 3) / 44 = 11352231.6...
  EXPECT_EQ(qm::Capacity_estimate(500.0, 603, 3.0), 11352231u);
  EXPECT_EQ(qm::Capacity_estimate(0.5, 0, 3.0), 0u);
  EXPECT_EQ(qm::Capacity_estimate(1.0, 1000000, 3.0), 0u);
}

}  // namespace
