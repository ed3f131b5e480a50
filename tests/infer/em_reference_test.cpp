// The engine against a direct, unoptimised statement of the same procedure:
// allele arrays compared position by position, a stable sort before every M
// step, subjects found by key. The engine's prefix classes and flat arrays
// must give the same assignments, weights and frequencies bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "infer/em_engine.h"

namespace {

// One slot of an assignment. Two neighbouring slots with the same key form one possible pair for a
// subject, and a subject with several possible pairs holds them as consecutive slots. Allele code
// 0 means missing; 1 and 2 are the two alleles.
struct Haplotype {
  uint64_t key;
  double frequency;
  double weight;
  std::vector<int8_t> alleles;
};

// Phases by growing a prefix one locus at a time. Add_locus splits each pair into its possible
// extensions, Estimate turns weights into frequencies, and Update turns frequencies back into
// weights. The callers fill slots and set loci, then run Phase. Slot order is part of the result,
// since the tests compare slot by slot.
struct Reference {
  std::vector<Haplotype> slots;  // subject order, pairs
  // Both the length of the prefix that Compare looks at and the index of the next locus to add.
  size_t phased = 0;
  size_t loci = 0;

  // Looks at the phased prefix only, so haplotypes that differ at a later locus still count as
  // equal.
  int Compare(const Haplotype& a, const Haplotype& b) const {
    for (size_t i = 0; i < phased; ++i) {
      if (a.alleles[i] != b.alleles[i]) return a.alleles[i] < b.alleles[i] ? -1 : 1;
    }
    return 0;
  }

  // Replaces every pair by its extensions at the next locus. The allele frequency p is counted
  // over the input pairs as they stand, so a subject with several pairs counts once for each of
  // them. The order of the pushes fixes the slot order that the engine must reproduce.
  void Add_locus(bool haploid) {
    const size_t at = phased;
    int64_t typed = 0;
    int64_t allele2 = 0;
    for (size_t k = 0; k + 1 < slots.size(); k += 2) {
      // The first slot alone decides whether a genotype is missing, so a half-typed one (0 and 2)
      // is left out of the count.
      if (slots[k].alleles[at] != 0) {
        typed += 2;
        // Codes 1 and 2 add 0 and 1 to the count of allele 2. Pairs 1/2 and 2/2 give allele2 = 3
        // and typed = 4, so p = 0.75.
        allele2 += slots[k].alleles[at] + slots[k + 1].alleles[at] - 2;
      }
    }
    const double p = typed > 0 ? static_cast<double>(allele2) / static_cast<double>(typed) : 0.5;
    const double q = 1.0 - p;
    std::vector<Haplotype> next;
    // Both haplotypes are taken by value: one source pair may be pushed up to four times, and each
    // extension must start from its unchanged alleles and weight.
    auto push = [&](Haplotype a, int8_t x, double fa, Haplotype b, int8_t y, double fb) {
      a.alleles[at] = x;
      a.weight = a.weight * fa;
      b.alleles[at] = y;
      b.weight = b.weight * fb;
      next.push_back(a);
      next.push_back(b);
    };
    for (size_t k = 0; k + 1 < slots.size(); k += 2) {
      const Haplotype& a = slots[k];
      const Haplotype& b = slots[k + 1];
      const int8_t a1 = a.alleles[at];
      const int8_t a2 = b.alleles[at];
      // phased has not moved on yet, so this compares the loci before the new one. Phase at the
      // new locus matters only if those already differ.
      const bool differ = Compare(a, b) != 0;
      if (a1 == 0 && haploid) {
        // A haploid subject carries the same allele in both slots, so only 2/2 and 1/1 are
        // possible, with factors p and q.
        push(a, 2, p, b, 2, p);
        push(a, 1, q, b, 1, q);
      } else if (a1 == 0) {
        if (differ) {
          // The prefixes can be told apart, so 2|1 and 1|2 are separate phasings that share the
          // heterozygous probability 2pq equally.
          push(a, 2, p * q, b, 1, p * q);
          push(a, 1, p * q, b, 2, p * q);
        } else {
          // With equal prefixes the two orders are the same pair, so one extension takes all of
          // 2pq. For p = 0.75 the factors are 0.375 here and 0.5625 and 0.0625 for the
          // homozygotes, which add up to 1.
          push(a, 1, 2.0 * p * q, b, 2, 2.0 * p * q);
        }
        push(a, 2, p * p, b, 2, p * p);
        push(a, 1, q * q, b, 1, q * q);
      } else if (differ && a1 != a2) {
        // A typed heterozygote on differing prefixes has two phasings, and nothing favours either
        // before the EM steps.
        push(a, a1, 0.5, b, a2, 0.5);
        push(a, a2, 0.5, b, a1, 0.5);
      } else {
        push(a, a1, 1.0, b, a2, 1.0);
      }
    }
    slots = next;
    // Moves only after all pairs are extended; Compare includes the new locus from here on.
    ++phased;
  }

  // The M step: each distinct prefix gets the summed weight of its slots divided by the total
  // weight.
  void Estimate() {
    std::vector<Haplotype*> sorted;
    for (Haplotype& h : slots) sorted.push_back(&h);
    // Sorting pointers leaves slots in subject order. Stability keeps equal haplotypes in that
    // order too, which fixes the order of the floating-point additions below and with it the last
    // bits of the sums.
    std::stable_sort(sorted.begin(), sorted.end(), [this](const Haplotype* a, const Haplotype* b) {
      return Compare(*a, *b) < 0;
    });
    double total = 0.0;
    for (const Haplotype* h : sorted) total += h->weight;
    for (size_t i = 0; i < sorted.size();) {
      size_t j = i;
      double sum = 0.0;
      while (j < sorted.size() && Compare(*sorted[i], *sorted[j]) == 0) sum += sorted[j++]->weight;
      for (size_t k = i; k < j; ++k) sorted[k]->frequency = sum / total;
      i = j;
    }
  }

  // The E step: weighs each subject's pairs by the current frequencies and returns the log
  // likelihood. With trim it also erases pairs whose share is below 0.001 and weighs the rest
  // again with the same frequencies, until a pass finds nothing to erase.
  double Update(bool trim) {
    for (bool repeated = false;; repeated = true) {
      bool needsTrimming = false;
      double llh = 0.0;
      for (size_t first = 0; first < slots.size();) {
        size_t end = first;
        double total = 0.0;
        // A subject is a run of equal keys, so its slots must stay adjacent.
        while (end < slots.size() && slots[end].key == slots[first].key) {
          double m = slots[end].frequency * slots[end + 1].frequency;
          // A pair of different haplotypes can arise in two orders but is stored in one, hence the
          // factor 2.
          if (Compare(slots[end], slots[end + 1]) != 0) m = m * 2.0;
          slots[end].weight = slots[end + 1].weight = m;
          total += m;
          end += 2;
        }
        bool keeper = false;
        if (total > 0.0) {
          for (size_t i = first; i < end; i += 2) {
            // Products 0.3 and 0.0001 give shares of about 0.9997 and 0.0003, so trimming would
            // drop the second pair. Both slots get the same weight, so a pair is kept or erased as
            // a whole.
            const double w = slots[i].weight / total;
            slots[i].weight = slots[i + 1].weight = w;
            if (w >= 0.001)
              keeper = true;
            else
              needsTrimming = true;
          }
          // When trimming finds no pair to keep, the subject is left out of this sum; another pass
          // follows, and its result is the one returned.
          if (!trim || keeper) llh += std::log(total);
        } else if (trim && repeated) {
          // The frequencies do not change between passes, so a total of zero would stay zero. The
          // first pair is given full weight, and any others, still at zero, go in one more pass.
          slots[first].weight = slots[first + 1].weight = 1.0;
          keeper = true;
          if (end - first > 2) needsTrimming = true;
        } else {
          needsTrimming = true;
        }
        // Lifts the first pair far above the limit of the erase below, so that no subject loses
        // all its pairs. The next pass replaces this weight.
        if (trim && !keeper) slots[first].weight = slots[first + 1].weight = 0.001 + 1e14;
        first = end;
      }
      if (!trim || !needsTrimming) return llh;
      std::erase_if(slots, [](const Haplotype& h) { return h.weight < 0.001; });
    }
  }

  // Runs EM to convergence after each added locus, starting from the weights that the previous
  // loci left.
  void Phase(bool haploid) {
    while (phased < loci) {
      Add_locus(haploid);
      double previous = 0.0;
      for (int iteration = 1;; ++iteration) {
        Estimate();
        const double llh = Update(false);
        // The first round has no earlier likelihood to compare with, so it always asks for a
        // second. Later rounds go on only for a gain above 0.0001, and the hundredth is the last.
        bool goOn = iteration == 1 || llh - previous > 0.0001;
        if (goOn && iteration >= 100) goOn = false;
        previous = llh;
        if (!goOn) break;
      }
      // Add_locus has already moved phased on, so pairs are trimmed after 4, 9, 14 and so on loci.
      // The frequencies stay those of the last Estimate, from before the trim.
      Update((phased + 1) % 5 == 0);
    }
  }
};

// A small generator of test data, independent of the program's.
struct Lcg {
  uint64_t state;
  // Gives a value from 0 to bound - 1, so bound must be positive. The shift drops the low bits,
  // which repeat with short periods in a generator of modulus 2^64.
  int Next(int bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<uint64_t>(bound));
  }
};

// Every third seed is haploid; sizes run from 4 to 12 subjects and from 1 to 13 loci, so the
// longer cases also pass through trimming.
TEST(EngineAgainstReference, SameAssignmentsWeightsAndFrequencies) {
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    Lcg random{seed};
    const bool haploid = seed % 3 == 0;
    const size_t subjects = 4 + static_cast<size_t>(random.Next(9));
    const size_t loci = 1 + static_cast<size_t>(random.Next(13));
    // Two founder haplotypes per seed plus noise, so that EM has structure.
    std::vector<std::vector<int8_t>> founders(3, std::vector<int8_t>(loci));
    for (auto& founder : founders) {
      for (auto& allele : founder) allele = static_cast<int8_t>(1 + random.Next(2));
    }
    Reference reference;
    reference.loci = loci;
    qm::InstanceStore store;
    store.locusCount = static_cast<int32_t>(loci);
    for (size_t s = 0; s < subjects; ++s) {
      std::vector<int8_t> first = founders[static_cast<size_t>(random.Next(3))];
      std::vector<int8_t> second = haploid ? first : founders[static_cast<size_t>(random.Next(3))];
      for (size_t i = 0; i < loci; ++i) {
        if (random.Next(8) == 0) first[i] = static_cast<int8_t>(1 + random.Next(2));
        if (!haploid && random.Next(8) == 0) second[i] = static_cast<int8_t>(1 + random.Next(2));
        if (random.Next(6) == 0) {
          first[i] = 0;  // missing
          // Half of the missing diploid genotypes keep their second allele. It is always the first
          // that is 0, which is the one Add_locus tests.
          if (haploid || random.Next(2) == 0) second[i] = 0;
        }
        // Noise and missing codes went into first only; a haploid subject needs both rows equal.
        if (haploid) second[i] = first[i];
      }
      // Both sides are loaded in the same order with equal starting weights, so slot i means the
      // same on each.
      reference.slots.push_back({s + 1, 0.0, 1.0, first});
      reference.slots.push_back({s + 1, 0.0, 1.0, second});
      store.subjectOrdered.push_back(qm::New_instance(s + 1, 0.0, 1.0, first.data(), loci));
      store.subjectOrdered.push_back(qm::New_instance(s + 1, 0.0, 1.0, second.data(), loci));
    }
    reference.Phase(haploid);
    ASSERT_TRUE(
        qm::Phase_loci(store, haploid ? qm::LocusKind::kHaploid : qm::LocusKind::kGenotype));
    ASSERT_EQ(store.subjectOrdered.size(), reference.slots.size()) << "seed " << seed;
    for (size_t i = 0; i < reference.slots.size(); ++i) {
      const qm::HaplotypeInstance& got = *store.subjectOrdered[i];
      const Haplotype& want = reference.slots[i];
      ASSERT_EQ(got.subjectKey, want.key) << "seed " << seed << " slot " << i;
      ASSERT_EQ(got.alleles, want.alleles) << "seed " << seed << " slot " << i;
      // Exact equality of doubles is intended: a different order of additions could already show
      // here.
      ASSERT_EQ(got.weight, want.weight) << "seed " << seed << " slot " << i;
      ASSERT_EQ(got.frequency, want.frequency) << "seed " << seed << " slot " << i;
    }
    // The closing step: first instance of each run, by falling frequency.
    reference.Estimate();
    std::vector<const Haplotype*> distinct;
    {
      std::vector<const Haplotype*> sorted;
      for (const Haplotype& h : reference.slots) sorted.push_back(&h);
      std::stable_sort(sorted.begin(), sorted.end(), [&](const Haplotype* a, const Haplotype* b) {
        return reference.Compare(*a, *b) < 0;
      });
      for (size_t i = 0; i < sorted.size(); ++i) {
        // The stable sort puts the earliest slot of each run first, so that one stands for its
        // haplotype.
        if (i == 0 || reference.Compare(*sorted[i - 1], *sorted[i]) != 0)
          distinct.push_back(sorted[i]);
      }
      // Equal frequencies stay in allele order, which settles ties.
      std::stable_sort(
          distinct.begin(), distinct.end(),
          [](const Haplotype* a, const Haplotype* b) { return a->frequency > b->frequency; });
    }
    const std::vector<qm::HaplotypeInstance*> got = qm::Distinct_by_frequency(store);
    ASSERT_EQ(got.size(), distinct.size()) << "seed " << seed;
    for (size_t i = 0; i < got.size(); ++i) {
      const size_t position = static_cast<size_t>(distinct[i] - reference.slots.data());
      // Compares addresses, so the engine must return the very instance at that slot and not just
      // an equal one.
      EXPECT_EQ(got[i], store.subjectOrdered[position].get()) << "seed " << seed << " rank " << i;
      EXPECT_EQ(got[i]->frequency, distinct[i]->frequency) << "seed " << seed;
    }
  }
}

}  // namespace

namespace {

// Phases the loaded store and the reference alike and checks the store's
// slots against the reference's: keys, alleles, weights and frequencies.
void Phase_both(Reference& reference, qm::CompactStore& store, bool haploid, size_t loci,
                uint64_t seed) {
  reference.Phase(haploid);
  // A failed ASSERT leaves only this helper, so callers check HasFatalFailure before they go on.
  ASSERT_TRUE(
      qm::Phase_compact(store, haploid ? qm::LocusKind::kHaploid : qm::LocusKind::kGenotype));
  ASSERT_EQ(store.prefixClass.size(), reference.slots.size()) << "seed " << seed;
  for (size_t i = 0; i < reference.slots.size(); ++i) {
    const Haplotype& want = reference.slots[i];
    ASSERT_EQ(qm::Compact_key(store, i), want.key) << "seed " << seed << " slot " << i;
    for (size_t j = 0; j < loci; ++j) {
      ASSERT_EQ(qm::Compact_allele(store, i, j), want.alleles[j])
          << "seed " << seed << " slot " << i << " locus " << j;
    }
    ASSERT_EQ(store.weight[i], want.weight) << "seed " << seed << " slot " << i;
    ASSERT_EQ(qm::Compact_frequency(store, i), want.frequency) << "seed " << seed;
  }
}

// The closing step on both: the first instance of each distinct haplotype,
// by falling frequency, with the reference's frequencies.
void Expect_closing_list(Reference& reference, qm::CompactStore& store, uint64_t seed) {
  // The weights changed in the last Update, so frequencies are estimated anew before ranking. This
  // must follow Phase_both, which compares the earlier ones.
  reference.Estimate();
  std::vector<const Haplotype*> sorted;
  for (const Haplotype& h : reference.slots) sorted.push_back(&h);
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Haplotype* a, const Haplotype* b) {
    return reference.Compare(*a, *b) < 0;
  });
  std::vector<const Haplotype*> distinct;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || reference.Compare(*sorted[i - 1], *sorted[i]) != 0) distinct.push_back(sorted[i]);
  }
  std::stable_sort(distinct.begin(), distinct.end(), [](const Haplotype* a, const Haplotype* b) {
    return a->frequency > b->frequency;
  });
  const std::vector<uint32_t> got = qm::Distinct_compact(store);
  ASSERT_EQ(got.size(), distinct.size()) << "seed " << seed;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], static_cast<uint32_t>(distinct[i] - reference.slots.data()))
        << "seed " << seed << " rank " << i;
    EXPECT_EQ(qm::Compact_frequency(store, got[i]), distinct[i]->frequency) << "seed " << seed;
  }
}

// The compact store straight, on rows long enough that the class prefixes
// cross from one 64-bit word to the next (32 loci a word): classes,
// weights, frequencies and the closing list must match the reference.
TEST(CompactStoreAgainstReference, SameAcrossPrefixWords) {
  for (uint64_t seed = 101; seed <= 108; ++seed) {
    Lcg random{seed};
    const bool haploid = seed % 4 == 0;
    const size_t subjects = 3 + static_cast<size_t>(random.Next(4));
    // Between 30 and 54 loci, so most lengths need a second prefix word.
    const size_t loci = 30 + static_cast<size_t>(random.Next(25));
    std::vector<std::vector<int8_t>> founders(3, std::vector<int8_t>(loci));
    for (auto& founder : founders) {
      for (auto& allele : founder) allele = static_cast<int8_t>(1 + random.Next(2));
    }
    Reference reference;
    reference.loci = loci;
    qm::CompactStore store;
    store.locusCount = static_cast<int32_t>(loci);
    for (size_t s = 0; s < subjects; ++s) {
      std::vector<int8_t> first = founders[static_cast<size_t>(random.Next(3))];
      std::vector<int8_t> second = haploid ? first : founders[static_cast<size_t>(random.Next(3))];
      for (size_t i = 0; i < loci; ++i) {
        if (random.Next(10) == 0) first[i] = static_cast<int8_t>(1 + random.Next(2));
        if (!haploid && random.Next(10) == 0) second[i] = static_cast<int8_t>(1 + random.Next(2));
        if (random.Next(12) == 0) {
          first[i] = 0;
          if (haploid || random.Next(2) == 0) second[i] = 0;
        }
        if (haploid) second[i] = first[i];
      }
      reference.slots.push_back({s + 1, 0.0, 1.0, first});
      reference.slots.push_back({s + 1, 0.0, 1.0, second});
      ASSERT_TRUE(qm::Load_assignment(store, s + 1, first.data(), second.data()));
    }
    Phase_both(reference, store, haploid, loci, seed);
    if (HasFatalFailure()) return;
    Expect_closing_list(reference, store, seed);
  }
}

// Many subjects share their genotypes (as they do in real blocks), in no
// particular order, some with missing genotypes: the engine works such
// subjects out once (and, with many subjects to a kind, keeps one copy of a
// kind's assignments until the end), and every weight must still be the
// reference's, as must the closing list.
TEST(CompactStoreAgainstReference, RepeatedSubjectsMatchTheReference) {
  for (uint64_t seed = 201; seed <= 212; ++seed) {
    Lcg random{seed};
    const bool haploid = seed % 4 == 0;
    const size_t loci = 2 + static_cast<size_t>(random.Next(12));
    // A handful of distinct subjects, each drawn many times.
    std::vector<std::pair<std::vector<int8_t>, std::vector<int8_t>>> kinds(
        2 + static_cast<size_t>(random.Next(4)));
    for (auto& kind : kinds) {
      kind.first.resize(loci);
      kind.second.resize(loci);
      for (size_t i = 0; i < loci; ++i) {
        kind.first[i] = static_cast<int8_t>(1 + random.Next(2));
        kind.second[i] = haploid ? kind.first[i] : static_cast<int8_t>(1 + random.Next(2));
        if (random.Next(7) == 0) kind.first[i] = kind.second[i] = 0;
      }
    }
    Reference reference;
    reference.loci = loci;
    qm::CompactStore store;
    store.locusCount = static_cast<int32_t>(loci);
    // Seeds divisible by 3 get 20 to 49 subjects and the others 70 to 469, over 2 to 5 kinds, so
    // both light and heavy repetition occur.
    const size_t subjects =
        seed % 3 == 0 ? 20 + static_cast<size_t>(random.Next(30)) : 70 + static_cast<size_t>(random.Next(400));
    for (size_t s = 0; s < subjects; ++s) {
      const auto& kind = kinds[static_cast<size_t>(random.Next(static_cast<int>(kinds.size())))];
      reference.slots.push_back({s + 1, 0.0, 1.0, kind.first});
      reference.slots.push_back({s + 1, 0.0, 1.0, kind.second});
      ASSERT_TRUE(qm::Load_assignment(store, s + 1, kind.first.data(), kind.second.data()));
    }
    // The instance store hands its work to the compact one: the same
    // instances, in the same haplotype order, must come back.
    qm::InstanceStore instances;
    instances.locusCount = static_cast<int32_t>(loci);
    // Must come before Phase_both, which replaces the reference's input slots with the phased
    // ones.
    for (size_t i = 0; i < reference.slots.size(); ++i) {
      const Haplotype& slot = reference.slots[i];
      instances.subjectOrdered.push_back(
          qm::New_instance(slot.key, 0.0, 1.0, slot.alleles.data(), loci));
    }
    Phase_both(reference, store, haploid, loci, seed);
    if (HasFatalFailure()) return;
    Expect_closing_list(reference, store, seed);
    ASSERT_TRUE(
        qm::Phase_loci(instances, haploid ? qm::LocusKind::kHaploid : qm::LocusKind::kGenotype));
    ASSERT_EQ(instances.subjectOrdered.size(), reference.slots.size()) << "seed " << seed;
    for (size_t i = 0; i < reference.slots.size(); ++i) {
      EXPECT_EQ(instances.subjectOrdered[i]->alleles, reference.slots[i].alleles) << "seed " << seed;
      EXPECT_EQ(instances.subjectOrdered[i]->weight, reference.slots[i].weight) << "seed " << seed;
    }
    const std::vector<qm::HaplotypeInstance*> distinct = qm::Distinct_by_frequency(instances);
    const std::vector<uint32_t> compactDistinct = qm::Distinct_compact(store);
    ASSERT_EQ(distinct.size(), compactDistinct.size()) << "seed " << seed;
    for (size_t i = 0; i < distinct.size(); ++i) {
      // Slot numbers from the compact store index the instance store, so this also checks that
      // both keep the same slot order.
      EXPECT_EQ(distinct[i], instances.subjectOrdered[compactDistinct[i]].get()) << "seed " << seed;
    }
  }
}

// Codes the two-bit prefixes cannot hold are refused, leaving the store as
// it was; an empty store does not phase.
TEST(CompactStore, RefusesOtherCodesAndEmptyStores) {
  qm::CompactStore store;
  store.locusCount = 2;
  const int8_t good[2] = {1, 2};
  const int8_t bad[2] = {1, 4};
  const int8_t negative[2] = {-1, 2};
  // The first row is valid and only the second is not, so a refusal must not leave the first
  // behind.
  EXPECT_FALSE(qm::Load_assignment(store, 1, good, bad));
  EXPECT_FALSE(qm::Load_assignment(store, 1, negative, good));
  EXPECT_TRUE(store.prefixClass.empty());
  EXPECT_TRUE(store.rows.empty());
  EXPECT_FALSE(qm::Phase_compact(store, qm::LocusKind::kGenotype));
  EXPECT_TRUE(qm::Load_assignment(store, 1, good, good));
  EXPECT_TRUE(qm::Phase_compact(store, qm::LocusKind::kGenotype));
  // Both rows are equal, so there is a single possible pair and no slots are added.
  EXPECT_EQ(store.prefixClass.size(), 2u);
}

}  // namespace
