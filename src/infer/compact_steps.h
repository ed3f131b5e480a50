// The compact store's steps that both of its ways of phasing take: subject
// by subject (em_engine.cpp) and kind by kind (kind_phasing.cpp). Each step
// does the arithmetic of the engine's defined procedure in its defined order.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "base/log_memo.h"
#include "infer/engine_data.h"

namespace qm {

inline constexpr int8_t kMissingCode = 0;  // allele code of a missing allele
// A position that holds nothing (a released instance, an unnumbered class).
inline constexpr uint32_t kReleasedPosition = std::numeric_limits<uint32_t>::max();

// What one E-step pass found.
struct PassResult {
  double logLikelihood = 0.0;  // sum of ln(subject likelihood) over the counted subjects
  bool needsTrimming = false;  // some assignment fell below the threshold
};

// What a locus does to the weights: the allele-2 frequency p of the locus
// and the factors of its phasings.
struct LocusFactors {
  double p = 0.0;
  double q = 0.0;
  double pq = 0.0;
  double twoPq = 0.0;
  double pp = 0.0;
  double qq = 0.0;
};

// The class table in blocks of 2^16 words, so that it grows without a
// second copy: word i of the table.
inline constexpr size_t kBlockShift = 16;
inline constexpr size_t kBlockWords = size_t{1} << kBlockShift;
uint64_t& Class_word(CompactStore& store, size_t i);
uint64_t Class_word(const CompactStore& store, size_t i);
// The table grown or shrunk to a number of words (new words are 0).
void Resize_class_words(CompactStore& store, size_t words);

// The store's locus count L as a size (0 when negative).
inline size_t Compact_loci(const CompactStore& store) {
  return store.locusCount > 0 ? static_cast<size_t>(store.locusCount) : 0;
}
// Runs of equal classes in the haplotype order (runStart from sorted).
void Derive_runs(CompactStore& store);
// The haplotype order and its runs, made when phasing by kind left them out.
void Order_for_closing(CompactStore& store);

// The M step's sums: the weight of every run (its instances' weights, read
// through order, added in haplotype order) into runWeight, and the total of
// all runs, added in the same walk, returned.
double Sum_runs(const std::vector<uint32_t>& runStart, const uint32_t* order, const double* weight,
                std::vector<double>& runWeight);

// The inputs of one Sum_runs.
struct RunSums {
  const std::vector<uint32_t>* runStart = nullptr;
  const uint32_t* order = nullptr;
  const double* weight = nullptr;
  std::vector<double>* runWeight = nullptr;
};

// Sum_runs's walk of one order, resumable: several walks go on side by side,
// so that an addition of one need not wait for the one before it of the same
// order, as the others' come between. Each gets exactly what Sum_runs gives.
struct SumWalk {
  const uint32_t* runStart = nullptr;
  size_t runCount = 0;
  const uint32_t* order = nullptr;
  const double* weight = nullptr;
  double* runWeight = nullptr;
  size_t run = 0;  // the run being added
  size_t at = 0;   // the next position of the order
  double sum = 0.0;
  double total = 0.0;
};
// Walks that go side by side at most.
inline constexpr size_t kSumsTogether = 4;
// The walk of the sums (their runWeight sized for it).
SumWalk Start_walk(const RunSums& sums);
// Whether the walk has added its last run: its runs' weights are then in
// place and its total complete.
bool Walk_ended(SumWalk& walk);
// Walks up to kSumsTogether walks side by side until one of them has ended.
void Walk_until_one_ends(std::span<SumWalk* const> walks);

// The factors of a locus with typed alleles, allele2 of them allele 2
// (p = 0.5 when none is typed).
LocusFactors Factors_of(int64_t typed, int64_t allele2);
// One assignment's share of the locus counts: the slots its phasings need,
// its typed alleles and its allele-2 count.
void Count_assignment(int8_t a1, int8_t a2, bool differ, LocusKind kind, uint64_t& needed,
                      int64_t& typed, int64_t& allele2);
// The classes after locus `locus` is phased; cls holds every instance's old
// class on entry and its new class on return, allele its new allele.
void Refine_classes(CompactStore& store, std::vector<uint32_t>& cls,
                    const std::vector<uint8_t>& allele, size_t locus);
// The rest of that step once the assignments' likelihoods stand in weight
// (both instances of each) and total is their sum in order: posteriors,
// keeper, survival bonus. Shared with the instance engine's pass. Returns
// whether the subject's log-likelihood term (in term) counts; sets
// needsTrimming. Defined here, as the E step below, so that the passes over
// many subjects (or kinds) of few assignments each do not pay a call apiece.
inline bool Settle_subject(double* weight, size_t first, size_t end, double total,
                           double threshold, bool trim, bool repeated, Log_memo& logOf,
                           double& term, PassResult& result) {
  bool keeper = false;
  bool counted = false;
  if (total > 0.0) {
    for (size_t i = first; i < end; i += 2) {
      const double posterior = weight[i] / total;
      weight[i] = posterior;
      weight[i + 1] = posterior;
      if (posterior >= threshold) {
        keeper = true;
      } else {
        result.needsTrimming = true;
      }
    }
    if (!trim || keeper) {
      term = logOf(total);
      counted = true;
    }
  } else if (trim && repeated) {
    // Every candidate has likelihood 0 and the pass before already cut the
    // subject down to its first assignment: it keeps that one.
    weight[first] = 1.0;
    weight[first + 1] = 1.0;
    keeper = true;
    if (end - first > 2) result.needsTrimming = true;
  } else {
    result.needsTrimming = true;
  }
  if (trim && !keeper) {
    // No candidate reaches the threshold: the first one survives the cut.
    weight[first] = threshold + kSurvivalBonus;
    weight[first + 1] = threshold + kSurvivalBonus;
  }
  return counted;
}

// The E step of one subject whose assignments are the instances
// first..end-1: the weights become posteriors (or, in a trimming pass, the
// survival bonus for a subject without a keeper). Returns whether its
// log-likelihood term (in term) counts, with the term; sets needsTrimming.
inline bool Work_out_subject(double* weight, const uint32_t* cls, const double* frequency,
                             size_t first, size_t end, double threshold, bool trim,
                             bool repeated, Log_memo& logOf, double& term, PassResult& result) {
  double total = 0.0;
  for (size_t i = first; i < end; i += 2) {
    double likelihood = frequency[cls[i]] * frequency[cls[i + 1]];
    if (cls[i] != cls[i + 1]) likelihood = likelihood * 2.0;
    weight[i] = likelihood;
    weight[i + 1] = likelihood;
    total += likelihood;
  }
  return Settle_subject(weight, first, end, total, threshold, trim, repeated, logOf, term, result);
}

// The phasings of one assignment (classes cA, cB, weights wA, wB, alleles a1,
// a2 at the locus) in their order, each instance given to put(class, weight,
// allele).
template <class Put>
void Extend_assignment(Put&& put, int8_t a1, int8_t a2, uint32_t cA, uint32_t cB, double wA,
                       double wB, LocusKind kind, const LocusFactors& f) {
  const bool differ = cA != cB;
  if (a1 == kMissingCode && kind == LocusKind::kGenotype) {
    if (differ) {
      put(cA, wA * f.pq, 2);
      put(cB, wB * f.pq, 1);
      put(cA, wA * f.pq, 1);
      put(cB, wB * f.pq, 2);
    } else {
      put(cA, wA * f.twoPq, 1);
      put(cB, wB * f.twoPq, 2);
    }
    put(cA, wA * f.pp, 2);
    put(cB, wB * f.pp, 2);
    put(cA, wA * f.qq, 1);
    put(cB, wB * f.qq, 1);
  } else if (a1 == kMissingCode) {
    put(cA, wA * f.p, 2);
    put(cB, wB * f.p, 2);
    put(cA, wA * f.q, 1);
    put(cB, wB * f.q, 1);
  } else if (differ && a1 != a2) {
    // The swapped phasing is a copy of the halved one: its factor 1.0
    // leaves the weight as it is.
    put(cA, wA * 0.5, a1);
    put(cB, wB * 0.5, a2);
    put(cA, (wA * 0.5) * 1.0, a2);
    put(cB, (wB * 0.5) * 1.0, a1);
  } else {
    put(cA, wA, a1);
    put(cB, wB, a2);
  }
}

}  // namespace qm
