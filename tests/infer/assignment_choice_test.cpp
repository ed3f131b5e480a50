// The candidates of every subject on the compact store: the assignments whose
// weight reaches threshold x the subject's largest, found through the
// subject bounds phasing leaves as through the subjects' keys.
#include "infer/assignment_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "infer/em_engine.h"

namespace {

// Subject 1 homozygous (one assignment), subjects 2 and 3 heterozygous at
// both loci (two assignments each once the second locus is phased):
// assignments start at instances 0 | 2, 4 | 6, 8.
qm::CompactStore Three_subjects() {
  qm::CompactStore store;
  store.locusCount = 2;
  const int8_t ones[2] = {1, 1};
  const int8_t twos[2] = {2, 2};
  EXPECT_TRUE(qm::Load_assignment(store, 1, ones, ones));
  EXPECT_TRUE(qm::Load_assignment(store, 2, ones, twos));
  EXPECT_TRUE(qm::Load_assignment(store, 3, ones, twos));
  return store;
}

void Set_weight(qm::CompactStore& store, size_t first, double w) {
  store.weight[first] = w;
  store.weight[first + 1] = w;
}

TEST(Candidates, PhasedStoreByHand) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double threshold;
    double w4, w6, w8;  // subject 2's second assignment, subject 3's two
    std::vector<size_t> start;
    std::vector<size_t> position;
  };
  const std::vector<Case> cases = {
      // Ties are all candidates; a lighter assignment is not.
      {1.0, 0.5, 0.7, 0.3, {0, 1, 3, 4}, {0, 2, 4, 6}},
      // 0.3 >= 0.4 x 0.7: a lower threshold lets it in.
      {0.4, 0.5, 0.7, 0.3, {0, 1, 3, 5}, {0, 2, 4, 6, 8}},
      // Above 1 means the largest only.
      {3.0, 0.2, 0.3, 0.7, {0, 1, 2, 3}, {0, 2, 8}},
      // Weights that compare with nothing leave every assignment a candidate.
      {1.0, 0.5, nan, nan, {0, 1, 3, 5}, {0, 2, 4, 6, 8}},
  };
  qm::CompactStore store = Three_subjects();
  ASSERT_TRUE(qm::Phase_compact(store, qm::LocusKind::kGenotype));
  ASSERT_EQ(store.prefixClass.size(), 10u);
  for (const Case& c : cases) {
    Set_weight(store, 0, 1.0);
    Set_weight(store, 2, 0.5);
    Set_weight(store, 4, c.w4);
    Set_weight(store, 6, c.w6);
    Set_weight(store, 8, c.w8);
    const qm::AssignmentCandidates got = qm::Candidates_of(store, c.threshold);
    EXPECT_EQ(got.start, c.start) << "threshold " << c.threshold;
    EXPECT_EQ(got.position, c.position) << "threshold " << c.threshold;
  }
}

TEST(Candidates, LoadedStoreIsWalkedByKey) {
  // Before phasing the store has no subject bounds: each subject's single
  // loaded assignment is its candidate.
  const qm::CompactStore store = Three_subjects();
  const qm::AssignmentCandidates got = qm::Candidates_of(store, 1.0);
  EXPECT_EQ(got.start, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_EQ(got.position, (std::vector<size_t>{0, 2, 4}));
}

// The candidates worked out straight from the rule: subjects are runs of
// equal keys of the assignments' first records.
qm::AssignmentCandidates By_keys(const qm::CompactStore& store, double threshold) {
  qm::AssignmentCandidates want;
  const size_t count = store.prefixClass.size();
  for (size_t first = 0; first < count;) {
    size_t end = first;
    while (end < count && qm::Compact_key(store, end) == qm::Compact_key(store, first)) end += 2;
    double largest = 0.0;
    for (size_t j = first; j < end; j += 2) largest = std::max(largest, store.weight[j]);
    want.start.push_back(want.position.size());
    for (size_t j = first; j < end; j += 2) {
      if (store.weight[j] >= std::min(threshold, 1.0) * largest) want.position.push_back(j);
    }
    first = end;
  }
  want.start.push_back(want.position.size());
  return want;
}

TEST(Candidates, BothWaysOfPhasingMatchTheKeyRule) {
  // Few subjects are phased one by one; many of few kinds, by kind. Either
  // way the bounds must give the subjects the keys give.
  const int8_t kinds[4][2][3] = {{{1, 2, 1}, {2, 1, 2}},
                                 {{1, 1, 1}, {1, 1, 1}},
                                 {{1, 2, 0}, {2, 2, 0}},
                                 {{2, 1, 1}, {1, 2, 2}}};
  for (const size_t subjects : {7u, 150u}) {
    qm::CompactStore store;
    store.locusCount = 3;
    for (size_t s = 0; s < subjects; ++s) {
      const auto& kind = kinds[(s * s + s / 3) % 4];
      ASSERT_TRUE(qm::Load_assignment(store, 10 + s, kind[0], kind[1]));
    }
    ASSERT_TRUE(qm::Phase_compact(store, qm::LocusKind::kGenotype));
    for (const double threshold : {1.0, 0.6, 0.01}) {
      const qm::AssignmentCandidates want = By_keys(store, threshold);
      const qm::AssignmentCandidates got = qm::Candidates_of(store, threshold);
      EXPECT_EQ(got.start.size(), subjects + 1);
      EXPECT_EQ(got.start, want.start) << subjects << " subjects, threshold " << threshold;
      EXPECT_EQ(got.position, want.position) << subjects << " subjects, threshold " << threshold;
    }
  }
}

}  // namespace
