// The EM haplotype engine: instances, the locus step, the M and E steps and
// the per-locus procedure shared by every inference run.
//
// Two devices keep a locus cheap when the store holds many instances:
// - prefixRank, an integer class of each instance's phased prefix, replaces
//   comparisons of allele arrays: adding locus P refines the classes by the
//   new allele, so the haplotype order is a sort of integer keys;
// - the EM loop runs on flat arrays of the store's numbers (EmArrays), filled
//   while the locus is added and written back to the instances once.
#include "infer/em_engine.h"

#include "infer/compact_steps.h"
#include "infer/kind_phasing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace qm {

namespace {


size_t Locus_count(const InstanceStore& store) {
  return store.locusCount > 0 ? static_cast<size_t>(store.locusCount) : 0;
}
size_t Phased_count(const InstanceStore& store) {
  return store.phasedCount > 0 ? static_cast<size_t>(store.phasedCount) : 0;
}

// The store's numbers in flat arrays indexed by position in the
// subject-ordered array, so that an EM iteration walks contiguous memory
// instead of one heap record per instance.
struct EmArrays {
  std::vector<double> weight;          // weight of each instance
  std::vector<double> frequency;       // frequency of each instance
  std::vector<uint64_t> rank;          // prefix class of each instance
  std::vector<uint64_t> subjectKey;    // subject key of each instance
  std::vector<uint8_t> differ;         // per assignment: its two haplotypes differ
  std::vector<size_t> subjectStart;    // first instance of each subject, then the end
  std::vector<size_t> sortedInstance;  // instance at each position of the haplotype order
  std::vector<size_t> runStart;        // sorted position where each run of equal
                                       // haplotypes begins, then the count
  Log_memo logMemo;                    // logs of the subjects' likelihoods seen so far
};

// Assignment kinds and subject bounds from the ranks and keys. A subject is
// a maximal run of assignments whose first instances share the key of its
// first one.
void Derive_assignments(EmArrays& arrays) {
  const size_t count = arrays.rank.size();
  arrays.differ.resize(count / 2);
  for (size_t k = 0; k < count / 2; ++k) {
    arrays.differ[k] = arrays.rank[2 * k] != arrays.rank[2 * k + 1] ? 1 : 0;
  }
  arrays.subjectStart.clear();
  size_t first = 0;
  while (first + 1 < count) {
    arrays.subjectStart.push_back(first);
    const uint64_t key = arrays.subjectKey[first];
    size_t end = first;
    while (end + 1 < count && arrays.subjectKey[end] == key) end += 2;
    first = end;
  }
  arrays.subjectStart.push_back(first);
}

// The haplotype order from the ranks: positions stably sorted by prefix class
// (the order of the haplotype-sorted array), and the runs of equal ones.
void Derive_order(EmArrays& arrays) {
  const size_t count = arrays.rank.size();
  arrays.sortedInstance.resize(count);
  uint64_t maxRank = 0;
  for (uint64_t rank : arrays.rank) maxRank = std::max(maxRank, rank);
  if (maxRank <= 2 * static_cast<uint64_t>(count) + 16) {
    // Counting sort: stable and linear.
    std::vector<size_t> next(static_cast<size_t>(maxRank) + 2, 0);
    for (uint64_t rank : arrays.rank) ++next[static_cast<size_t>(rank) + 1];
    for (size_t r = 1; r < next.size(); ++r) next[r] += next[r - 1];
    for (size_t i = 0; i < count; ++i) {
      arrays.sortedInstance[next[static_cast<size_t>(arrays.rank[i])]++] = i;
    }
  } else {
    for (size_t i = 0; i < count; ++i) arrays.sortedInstance[i] = i;
    std::stable_sort(arrays.sortedInstance.begin(), arrays.sortedInstance.end(),
                     [&arrays](size_t a, size_t b) { return arrays.rank[a] < arrays.rank[b]; });
  }
  arrays.runStart.clear();
  for (size_t s = 0; s < count; ++s) {
    if (s == 0 ||
        arrays.rank[arrays.sortedInstance[s]] != arrays.rank[arrays.sortedInstance[s - 1]]) {
      arrays.runStart.push_back(s);
    }
  }
  arrays.runStart.push_back(count);
}

// Copies the numbers of the store's instances into the arrays.
void Load_numbers(const InstanceStore& store, EmArrays& arrays) {
  const std::vector<InstancePtr>& slots = store.subjectOrdered;
  const size_t count = slots.size();
  arrays.weight.resize(count);
  arrays.frequency.resize(count);
  arrays.rank.resize(count);
  arrays.subjectKey.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const HaplotypeInstance& instance = *slots[i];
    arrays.weight[i] = instance.weight;
    arrays.frequency[i] = instance.frequency;
    arrays.rank[i] = instance.prefixRank;
    arrays.subjectKey[i] = instance.subjectKey;
  }
  Derive_assignments(arrays);
}

// Writes weights, frequencies and prefix classes back into the instances.
void Write_back(InstanceStore& store, const EmArrays& arrays) {
  std::vector<InstancePtr>& slots = store.subjectOrdered;
  for (size_t i = 0; i < slots.size(); ++i) {
    HaplotypeInstance& instance = *slots[i];
    instance.weight = arrays.weight[i];
    instance.frequency = arrays.frequency[i];
    instance.prefixRank = arrays.rank[i];
  }
}

// M step: each run of equal haplotypes gets its summed weight over the total
// weight. Both sums run in haplotype order.
void Estimate_kernel(EmArrays& arrays, double priorThreshold) {
  const std::vector<size_t>& sorted = arrays.sortedInstance;
  double total = 0.0;
  for (size_t instance : sorted) total += arrays.weight[instance];
  for (size_t run = 0; run + 1 < arrays.runStart.size(); ++run) {
    const size_t begin = arrays.runStart[run];
    const size_t end = arrays.runStart[run + 1];
    double runWeight = 0.0;
    for (size_t s = begin; s < end; ++s) runWeight += arrays.weight[sorted[s]];
    double frequency = runWeight / total;
    if (frequency < priorThreshold) frequency = 0.0;
    for (size_t s = begin; s < end; ++s) arrays.frequency[sorted[s]] = frequency;
  }
}

// E step over all subjects. With trim set, a subject without an assignment at
// or above the threshold gets the survival bonus on its first one; in a
// repeated pass a subject whose likelihood is 0 keeps its first assignment
// with weight 1.0 instead, which ends the repetition for it.
PassResult Update_kernel(EmArrays& arrays, double threshold, bool trim, bool repeated) {
  PassResult result;
  std::vector<double>& weight = arrays.weight;
  const std::vector<double>& frequency = arrays.frequency;
  for (size_t j = 0; j + 1 < arrays.subjectStart.size(); ++j) {
    const size_t first = arrays.subjectStart[j];
    const size_t end = arrays.subjectStart[j + 1];
    double total = 0.0;
    for (size_t i = first; i < end; i += 2) {
      double likelihood = frequency[i] * frequency[i + 1];
      // Two different haplotypes can be drawn in either order.
      if (arrays.differ[i / 2] != 0) likelihood = likelihood * 2.0;
      weight[i] = likelihood;
      weight[i + 1] = likelihood;
      total += likelihood;
    }
    double term = 0.0;
    if (Settle_subject(weight.data(), first, end, total, threshold, trim, repeated,
                       arrays.logMemo, term, result)) {
      result.logLikelihood += term;
    }
  }
  return result;
}

// EM to convergence on the arrays.
EmOutcome Run_EM_kernel(EmArrays& arrays) {
  EmOutcome outcome;
  double previous = 0.0;
  for (;;) {
    outcome.iterations += 1;
    Estimate_kernel(arrays, kPriorTrim);
    const double llh = Update_kernel(arrays, kPosteriorTrim, false, false).logLikelihood;
    outcome.logLikelihood = llh;
    // The first iteration after a new locus never stops the loop; a fall of
    // the log-likelihood does, as does a gain within the tolerance.
    bool goOn = outcome.iterations == 1 || llh - previous > kLlhTolerance;
    if (goOn && outcome.iterations >= kMaxEmIterations) goOn = false;
    previous = llh;
    if (!goOn) return outcome;
  }
}

// Releases every instance whose weight (in the arrays) is below the
// threshold and closes the gaps, keeping order, in the store and in the
// arrays. Both instances of an assignment carry one weight, so pairs stay
// whole; dropping entries from the haplotype order keeps it the stable sort
// of the survivors.
void Compact(InstanceStore& store, EmArrays& arrays, double threshold) {
  std::vector<InstancePtr>& slots = store.subjectOrdered;
  const size_t count = slots.size();
  constexpr size_t kReleased = std::numeric_limits<size_t>::max();
  std::vector<size_t> newPosition(count, kReleased);
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!(arrays.weight[i] < threshold)) newPosition[i] = kept++;
  }
  store.haplotypeSorted.clear();
  size_t sortedCount = 0;
  for (size_t s = 0; s < arrays.sortedInstance.size(); ++s) {
    const size_t position = arrays.sortedInstance[s];
    if (newPosition[position] == kReleased) continue;
    store.haplotypeSorted.push_back(slots[position].get());
    arrays.sortedInstance[sortedCount++] = newPosition[position];
  }
  arrays.sortedInstance.resize(sortedCount);
  for (size_t i = 0; i < count; ++i) {
    const size_t j = newPosition[i];
    if (j == kReleased) {
      // Kept for reuse: the next loci clone into it without allocating.
      store.spare.push_back(std::move(slots[i]));
    } else if (j != i) {
      slots[j] = std::move(slots[i]);
      arrays.weight[j] = arrays.weight[i];
      arrays.frequency[j] = arrays.frequency[i];
      arrays.rank[j] = arrays.rank[i];
      arrays.subjectKey[j] = arrays.subjectKey[i];
    }
  }
  slots.resize(kept);
  arrays.weight.resize(kept);
  arrays.frequency.resize(kept);
  arrays.rank.resize(kept);
  arrays.subjectKey.resize(kept);
  arrays.runStart.clear();
  for (size_t s = 0; s < sortedCount; ++s) {
    if (s == 0 ||
        arrays.rank[arrays.sortedInstance[s]] != arrays.rank[arrays.sortedInstance[s - 1]]) {
      arrays.runStart.push_back(s);
    }
  }
  arrays.runStart.push_back(sortedCount);
  Derive_assignments(arrays);
}

// E-step passes with trimming until a pass releases nothing; every pass after
// a release is a repeated one. Returns the last pass's result.
PassResult Trim_until_settled(InstanceStore& store, EmArrays& arrays, double threshold) {
  for (bool repeated = false;; repeated = true) {
    const PassResult pass = Update_kernel(arrays, threshold, true, repeated);
    if (!pass.needsTrimming) return pass;
    Compact(store, arrays, threshold);
  }
}

// Positions ordered by (prefix class, shifted allele), equal keys in position
// order: two stable counting passes, allele first, then class.
void Refined_order(const std::vector<uint64_t>& rank, const std::vector<uint8_t>& allele,
                   std::vector<size_t>& order) {
  const size_t count = rank.size();
  std::vector<size_t> byAllele(count);
  std::vector<size_t> next(257, 0);
  for (uint8_t a : allele) ++next[static_cast<size_t>(a) + 1];
  for (size_t v = 1; v < next.size(); ++v) next[v] += next[v - 1];
  for (size_t i = 0; i < count; ++i) byAllele[next[allele[i]]++] = i;
  order.resize(count);
  uint64_t maxRank = 0;
  for (uint64_t r : rank) maxRank = std::max(maxRank, r);
  if (maxRank > 4 * static_cast<uint64_t>(count) + 1024) {
    // Classes not numbered densely: a stable comparison sort does the same.
    order = byAllele;
    std::stable_sort(order.begin(), order.end(),
                     [&rank](size_t a, size_t b) { return rank[a] < rank[b]; });
    return;
  }
  next.assign(static_cast<size_t>(maxRank) + 2, 0);
  for (uint64_t r : rank) ++next[static_cast<size_t>(r) + 1];
  for (size_t v = 1; v < next.size(); ++v) next[v] += next[v - 1];
  for (size_t i : byAllele) order[next[static_cast<size_t>(rank[i])]++] = i;
}

// Sets the allele of the new locus and scales the weight by its factor.
void Extend(HaplotypeInstance& instance, size_t locus, int8_t allele, double factor) {
  instance.alleles[locus] = allele;
  instance.weight = instance.weight * factor;
}

// What the counting pass learns of one assignment, so that the expansion
// need not read unchanged instances again.
struct PairFacts {
  uint64_t rankA;  // prefix class of the first instance
  uint64_t rankB;  // prefix class of the second instance
  uint64_t keyA;   // subject key of the first instance
  uint64_t keyB;   // subject key of the second instance
  double weightA;  // weight of the first instance
  double weightB;  // weight of the second instance
  int8_t a1;       // first instance's allele at the new locus
  int8_t a2;       // second instance's allele at the new locus
};

// Both locus steps: counting pass, growth of the store, backward in-place
// expansion, then the refined haplotype order. In haploid mode a missing
// allele gives two completions instead of the four phasings of a missing
// genotype. Fills the arrays for the EM that follows (frequencies excepted)
// and leaves the new prefix classes in arrays.rank only.
uint64_t Add_locus_any(InstanceStore& store, LocusKind kind, EmArrays& arrays) {
  std::vector<InstancePtr>& slots = store.subjectOrdered;
  const size_t count = slots.size();
  if (count == 0 || count % 2 != 0 || store.phasedCount < 0) return 0;
  const size_t locus = Phased_count(store);
  if (locus >= Locus_count(store)) return 0;

  // Counting pass: slots needed and the allele-2 count of the typed
  // genotypes. A subject is counted once for each of its assignments.
  const size_t assignmentCount = count / 2;
  std::vector<PairFacts> facts(assignmentCount);
  uint64_t needed = 0;
  int64_t typed = 0;
  int64_t allele2 = 0;
  for (size_t k = 0; k < assignmentCount; ++k) {
    const HaplotypeInstance* a = slots[2 * k].get();
    const HaplotypeInstance* b = slots[2 * k + 1].get();
    if (a == nullptr || b == nullptr || a->alleles.size() <= locus || b->alleles.size() <= locus) {
      return 0;
    }
    PairFacts& f = facts[k];
    f = {a->prefixRank, b->prefixRank, a->subjectKey,     b->subjectKey,
         a->weight,     b->weight,     a->alleles[locus], b->alleles[locus]};
    const bool differ = f.rankA != f.rankB;
    if (f.a1 == kMissingCode) {
      // Only the first allele decides whether the genotype is missing.
      needed += kind == LocusKind::kGenotype ? (differ ? 8 : 6) : 4;
    } else {
      typed += 2;
      allele2 += f.a1 + f.a2 - 2;
      needed += (differ && f.a1 != f.a2) ? 4 : 2;
    }
  }
  // Frequency of allele 2 at the new locus; an untyped locus counts as even.
  const double p =
      typed > 0 ? static_cast<double>(allele2) / static_cast<double>(typed) : kUntypedAllele2;
  const double q = 1.0 - p;
  // Each factor is formed on its own and then multiplies the old weight, so
  // that the split weights are the same bit for bit everywhere.
  const double pq = p * q;
  const double twoPq = 2.0 * p * q;
  const double pp = p * p;
  const double qq = q * q;

  // More slots than planned: the store grows instead of failing the run.
  if (needed > store.capacity) store.capacity = needed;
  slots.resize(needed);
  arrays.weight.resize(needed);
  arrays.frequency.resize(needed);
  arrays.rank.resize(needed);
  arrays.subjectKey.resize(needed);
  std::vector<uint8_t> alleleAt(needed);

  // Backward expansion: assignment k's results go to the top of the free
  // region, which never starts below slot 2k, so nothing unread is
  // overwritten. Each assignment's results are written in ascending order.
  size_t top = needed;
  struct Produced {
    InstancePtr instance;  // the instance for the slot
    double weight;         // its weight
    uint64_t rank;         // its prefix class before the new locus
    uint64_t key;          // its subject key
    int8_t allele;         // its allele at the new locus
  };
  Produced produced[8];
  size_t made = 0;
  auto emit = [&](InstancePtr instance, double weight, uint64_t rank, uint64_t key, int8_t allele) {
    produced[made++] = {std::move(instance), weight, rank, key, allele};
  };
  auto clone = [&](const HaplotypeInstance& source, int8_t allele, double factor) {
    InstancePtr copy;
    if (store.spare.empty()) {
      copy = Clone_instance(source);
    } else {
      copy = std::move(store.spare.back());
      store.spare.pop_back();
      *copy = source;
    }
    Extend(*copy, locus, allele, factor);
    const double weight = copy->weight;
    emit(std::move(copy), weight, source.prefixRank, source.subjectKey, allele);
  };
  auto keep = [&](InstancePtr instance, int8_t allele, double factor) {
    Extend(*instance, locus, allele, factor);
    const double weight = instance->weight;
    const uint64_t rank = instance->prefixRank;
    const uint64_t key = instance->subjectKey;
    emit(std::move(instance), weight, rank, key, allele);
  };
  for (size_t k = assignmentCount; k-- > 0;) {
    InstancePtr a = std::move(slots[2 * k]);
    InstancePtr b = std::move(slots[2 * k + 1]);
    const PairFacts& f = facts[k];
    const bool differ = f.rankA != f.rankB;
    made = 0;
    if (f.a1 == kMissingCode && kind == LocusKind::kGenotype) {
      if (differ) {
        // (2,1) and (1,2) are different phasings once the prefixes differ.
        clone(*a, 2, pq);
        clone(*b, 1, pq);
        clone(*a, 1, pq);
        clone(*b, 2, pq);
      } else {
        // With equal prefixes (1,2) and (2,1) are one pair: weight 2pq.
        clone(*a, 1, twoPq);
        clone(*b, 2, twoPq);
      }
      clone(*a, 2, pp);
      clone(*b, 2, pp);
      keep(std::move(a), 1, qq);
      keep(std::move(b), 1, qq);
    } else if (f.a1 == kMissingCode) {
      // Haploid completion: allele 2 with weight p, allele 1 with 1 - p.
      clone(*a, 2, p);
      clone(*b, 2, p);
      keep(std::move(a), 1, q);
      keep(std::move(b), 1, q);
    } else if (differ && f.a1 != f.a2) {
      // A heterozygous locus after a differing prefix: both phases, half each.
      keep(std::move(a), f.a1, 0.5);
      keep(std::move(b), f.a2, 0.5);
      clone(*produced[0].instance, f.a2, 1.0);
      clone(*produced[1].instance, f.a1, 1.0);
    } else {
      // Homozygous, or identical prefixes: both orders are the same pair.
      emit(std::move(a), f.weightA, f.rankA, f.keyA, f.a1);
      emit(std::move(b), f.weightB, f.rankB, f.keyB, f.a2);
    }
    top -= made;
    for (size_t j = 0; j < made; ++j) {
      const size_t slot = top + j;
      slots[slot] = std::move(produced[j].instance);
      arrays.weight[slot] = produced[j].weight;
      arrays.rank[slot] = produced[j].rank;
      arrays.subjectKey[slot] = produced[j].key;
      alleleAt[slot] = static_cast<uint8_t>(static_cast<uint8_t>(produced[j].allele) ^ 0x80u);
    }
  }
  store.phasedCount += 1;

  // The refined order: by old prefix class, then by the new allele as a
  // signed value (shifted so that unsigned order is signed order), equal
  // keys in subject order, as a stable sort gives them. The first instance
  // of each run, which represents it, is then the same on every platform.
  Refined_order(arrays.rank, alleleAt, arrays.sortedInstance);
  arrays.runStart.clear();
  store.haplotypeSorted.resize(needed);
  uint64_t rank = 0;
  uint64_t previousKey = 0;
  for (size_t s = 0; s < needed; ++s) {
    const size_t slot = arrays.sortedInstance[s];
    const uint64_t key = (arrays.rank[slot] << 8) | alleleAt[slot];
    if (s == 0 || key != previousKey) {
      if (s > 0) ++rank;
      arrays.runStart.push_back(s);
    }
    previousKey = key;
    store.haplotypeSorted[s] = slots[slot].get();
    arrays.rank[slot] = rank;
  }
  arrays.runStart.push_back(needed);
  Derive_assignments(arrays);
  return needed;
}

// A locus step on its own: the new prefix classes go into the instances.
uint64_t Add_locus_alone(InstanceStore& store, LocusKind kind) {
  EmArrays arrays;
  const uint64_t count = Add_locus_any(store, kind, arrays);
  if (count == 0) return 0;
  for (size_t i = 0; i < store.subjectOrdered.size(); ++i) {
    store.subjectOrdered[i]->prefixRank = arrays.rank[i];
  }
  return count;
}

// Phase_loci on the instances themselves, for stores the compact form cannot
// hold (codes outside 0..3, rows of another length, a phased prefix).
bool Phase_instances(InstanceStore& store, LocusKind kind) {
  Sort_by_prefix(store);
  EmArrays arrays;
  while (store.phasedCount < store.locusCount) {
    if (Add_locus_any(store, kind, arrays) == 0) return false;
    Run_EM_kernel(arrays);
    // Culling after 4, 9, 14, ... phased loci keeps the candidates per
    // subject bounded without cutting before EM has seen a few loci.
    const bool cull = (store.phasedCount + 1) % kCullInterval == 0;
    if (cull) {
      Trim_until_settled(store, arrays, kPosteriorTrim);
    } else {
      Update_kernel(arrays, kPosteriorTrim, false, false);
    }
    Write_back(store, arrays);
  }
  return true;
}


// ---- The compact store ----------------------------------------------------


// Subject bounds: maximal runs of assignments descending from loaded
// assignments of one subject number. With kinds known, also each subject's
// representative (the first subject of its kind, which the E step works out)
// and every instance's source: the instance of the representative whose
// weight it shares.
void Derive_subjects(CompactStore& store) {
  store.subjectStart.clear();
  const size_t assignmentCount = store.origin.size();
  for (size_t k = 0; k < assignmentCount; ++k) {
    if (k == 0 ||
        store.loadedSubject[store.origin[k]] != store.loadedSubject[store.origin[k - 1]]) {
      store.subjectStart.push_back(static_cast<uint32_t>(2 * k));
    }
  }
  store.subjectStart.push_back(static_cast<uint32_t>(2 * assignmentCount));
  store.subjectRep.clear();
  store.instanceSource.clear();
  store.sortedSource.clear();
  if (store.loadedKind.empty()) return;
  const size_t subjects = store.subjectStart.size() - 1;
  std::vector<uint32_t> repOfKind(store.kindCount, kReleasedPosition);
  store.subjectRep.resize(subjects);
  store.instanceSource.resize(2 * assignmentCount);
  for (size_t j = 0; j < subjects; ++j) {
    const uint32_t first = store.subjectStart[j];
    const uint32_t length = store.subjectStart[j + 1] - first;
    const uint32_t kind = store.loadedKind[store.loadedSubject[store.origin[first / 2]]];
    uint32_t rep = repOfKind[kind];
    if (rep == kReleasedPosition) {
      rep = static_cast<uint32_t>(j);
      repOfKind[kind] = rep;
    }
    // Subjects of one kind always have as many assignments; one that had not
    // would simply be worked out on its own.
    const uint32_t repFirst = store.subjectStart[rep];
    if (store.subjectStart[rep + 1] - repFirst != length) rep = static_cast<uint32_t>(j);
    store.subjectRep[j] = rep;
    const uint32_t source = store.subjectStart[rep];
    for (uint32_t i = 0; i < length; ++i) store.instanceSource[first + i] = source + i;
  }
  store.sortedSource.resize(store.sorted.size());
  for (size_t s = 0; s < store.sorted.size(); ++s) {
    store.sortedSource[s] = store.instanceSource[store.sorted[s]];
  }
}

// Gives every instance its source's weight (after passes that worked out the
// representatives only).
void Spread_weights(CompactStore& store) {
  if (store.instanceSource.size() != store.weight.size()) return;
  double* weight = store.weight.data();
  const uint32_t* source = store.instanceSource.data();
  for (size_t i = 0; i < store.weight.size(); ++i) weight[i] = weight[source[i]];
}

// Appends one loaded assignment with its keys and weights.
bool Load_pair(CompactStore& store, uint64_t keyA, uint64_t keyB, double weightA,
               double weightB, const int8_t* first, const int8_t* second) {
  const size_t loci = Compact_loci(store);
  for (size_t j = 0; j < loci; ++j) {
    if (first[j] < 0 || first[j] > 3 || second[j] < 0 || second[j] > 3) return false;
  }
  const size_t loaded = store.loadedSubject.size();
  // A new subject begins where the first key changes, as in the instance
  // store: every assignment of a subject carries its first one's key.
  uint32_t subject = 0;
  if (loaded > 0) {
    subject = store.loadedSubject.back();
    if (store.rowKey[2 * (loaded - 1)] != keyA) ++subject;
  }
  store.rows.insert(store.rows.end(), first, first + loci);
  store.rows.insert(store.rows.end(), second, second + loci);
  store.rowKey.push_back(keyA);
  store.rowKey.push_back(keyB);
  store.loadedSubject.push_back(subject);
  store.origin.push_back(static_cast<uint32_t>(loaded));
  store.prefixClass.push_back(0);
  store.prefixClass.push_back(0);
  store.weight.push_back(weightA);
  store.weight.push_back(weightB);
  store.loadedWeight.push_back(weightA);
  store.loadedWeight.push_back(weightB);
  return true;
}

// M step on the compact store: Estimate_kernel with one frequency per class.
// Both sums are taken in one walk: the total and each run's weight add the
// same values in the same order as two walks would.
void Estimate_compact(CompactStore& store, double priorThreshold) {
  const std::vector<uint32_t>& sorted = store.sorted;
  const double* weight = store.weight.data();
  // An instance weighs what its source weighs, so reading the sources adds
  // the same values; they are current also before the weights are spread.
  const std::vector<uint32_t>& from =
      store.sortedSource.size() == sorted.size() ? store.sortedSource : sorted;
  std::vector<double>& runWeight = store.runWeight;
  const double total = Sum_runs(store.runStart, from.data(), weight, runWeight);
  const size_t runCount = runWeight.size();
  for (size_t run = 0; run < runCount; ++run) {
    double frequency = runWeight[run] / total;
    if (frequency < priorThreshold) frequency = 0.0;
    store.classFrequency[store.prefixClass[sorted[store.runStart[run]]]] = frequency;
  }
}

// Subjects loaded with the same rows and weights ("of one kind") follow the
// same path through every step: their assignments have the same classes and
// weights after each locus, each pass and each cut, whatever their keys. The
// E step works out each kind once and copies the result to the others.
void Derive_kinds(CompactStore& store) {
  const size_t loaded = store.loadedSubject.size();
  const size_t loci = Compact_loci(store);
  store.loadedKind.clear();
  store.kindCount = 0;
  if (loaded == 0) return;
  const size_t subjects = static_cast<size_t>(store.loadedSubject.back()) + 1;
  // First loaded assignment of every subject, then the count.
  std::vector<uint32_t> firstOf(subjects + 1, static_cast<uint32_t>(loaded));
  for (size_t k = loaded; k-- > 0;) firstOf[store.loadedSubject[k]] = static_cast<uint32_t>(k);
  for (size_t j = subjects; j-- > 0;) {
    if (firstOf[j] > firstOf[j + 1]) firstOf[j] = firstOf[j + 1];
  }
  const auto same = [&](size_t a, size_t b) {
    const size_t count = firstOf[a + 1] - firstOf[a];
    if (firstOf[b + 1] - firstOf[b] != count) return false;
    const size_t rowA = 2 * static_cast<size_t>(firstOf[a]);
    const size_t rowB = 2 * static_cast<size_t>(firstOf[b]);
    for (size_t r = 0; r < 2 * count; ++r) {
      if (std::bit_cast<uint64_t>(store.loadedWeight[rowA + r]) !=
          std::bit_cast<uint64_t>(store.loadedWeight[rowB + r])) {
        return false;
      }
    }
    return std::equal(store.rows.begin() + rowA * loci, store.rows.begin() + (rowA + 2 * count) * loci,
                      store.rows.begin() + rowB * loci);
  };
  // The rows are hashed eight codes at a time; the hash only spreads the
  // kinds over the table, `same` decides.
  const auto mix = [](uint64_t h, uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
  };
  const auto hash = [&](size_t j) {
    uint64_t h = 0x9E3779B97F4A7C15ULL * (firstOf[j + 1] - firstOf[j] + 1);
    const size_t row = 2 * static_cast<size_t>(firstOf[j]);
    const size_t end = 2 * static_cast<size_t>(firstOf[j + 1]);
    const int8_t* codes = store.rows.data() + row * loci;
    const size_t length = (end - row) * loci;
    size_t c = 0;
    for (; c + 8 <= length; c += 8) {
      uint64_t v = 0;
      std::memcpy(&v, codes + c, 8);
      h = mix(h, v);
    }
    if (c < length) {
      uint64_t v = 0;
      std::memcpy(&v, codes + c, length - c);
      h = mix(h, v);
    }
    for (size_t r = row; r < end; ++r) h = mix(h, std::bit_cast<uint64_t>(store.loadedWeight[r]));
    return h;
  };
  // Open addressing over the kinds' first subjects.
  size_t slots = 16;
  while (slots < 2 * subjects) slots *= 2;
  std::vector<uint32_t> table(slots, kReleasedPosition);
  std::vector<uint32_t> firstSubject;
  store.loadedKind.resize(subjects);
  for (size_t j = 0; j < subjects; ++j) {
    size_t at = static_cast<size_t>(hash(j) >> 20) & (slots - 1);
    for (;;) {
      const uint32_t kind = table[at];
      if (kind == kReleasedPosition) {
        table[at] = static_cast<uint32_t>(firstSubject.size());
        store.loadedKind[j] = static_cast<uint32_t>(firstSubject.size());
        firstSubject.push_back(static_cast<uint32_t>(j));
        break;
      }
      if (same(firstSubject[kind], j)) {
        store.loadedKind[j] = kind;
        break;
      }
      at = (at + 1) & (slots - 1);
    }
  }
  store.kindCount = static_cast<uint32_t>(firstSubject.size());
}

// E step on the compact store: Update_kernel, step for step. A subject with a
// representative other than itself takes its weights and its term from it;
// with spread unset its weights are left for Spread_weights.
PassResult Update_compact(CompactStore& store, double threshold, bool trim, bool repeated,
                          bool spread = true) {
  PassResult result;
  Log_memo& logOf = store.logMemo;
  std::vector<double>& weight = store.weight;
  const std::vector<uint32_t>& cls = store.prefixClass;
  const std::vector<double>& frequency = store.classFrequency;
  const size_t subjects = store.subjectStart.empty() ? 0 : store.subjectStart.size() - 1;
  const bool byKind = store.subjectRep.size() == subjects;
  std::vector<double>& term = store.subjectTerm;
  std::vector<uint8_t>& counted = store.subjectCounted;
  term.resize(subjects);
  counted.resize(subjects);
  for (size_t j = 0; j < subjects; ++j) {
    const size_t first = store.subjectStart[j];
    const size_t end = store.subjectStart[j + 1];
    if (byKind && store.subjectRep[j] != j) {
      const size_t rep = store.subjectRep[j];
      if (counted[rep] != 0) result.logLikelihood += term[rep];
      continue;
    }
    counted[j] = Work_out_subject(weight.data(), cls.data(), frequency.data(), first, end,
                                  threshold, trim, repeated, logOf, term[j], result)
                     ? 1
                     : 0;
    if (counted[j] != 0) result.logLikelihood += term[j];
  }
  if (byKind && spread) Spread_weights(store);
  return result;
}

EmOutcome Run_EM_compact(CompactStore& store) {
  EmOutcome outcome;
  double previous = 0.0;
  for (;;) {
    outcome.iterations += 1;
    Estimate_compact(store, kPriorTrim);
    const double llh = Update_compact(store, kPosteriorTrim, false, false, false).logLikelihood;
    outcome.logLikelihood = llh;
    bool goOn = outcome.iterations == 1 || llh - previous > kLlhTolerance;
    if (goOn && outcome.iterations >= kMaxEmIterations) goOn = false;
    previous = llh;
    if (!goOn) {
      Spread_weights(store);
      return outcome;
    }
  }
}

// Releases the assignments whose weight is below the threshold, keeping the
// order of the rest in both arrays. Both instances of an assignment carry
// one weight, so the first one decides for the pair.
void Cull_compact(CompactStore& store, double threshold) {
  const size_t count = store.prefixClass.size();
  std::vector<uint32_t> newPosition(count, kReleasedPosition);
  size_t kept = 0;
  for (size_t k = 0; 2 * k + 1 < count; ++k) {
    if (!(store.weight[2 * k] < threshold)) {
      newPosition[2 * k] = static_cast<uint32_t>(kept++);
      newPosition[2 * k + 1] = static_cast<uint32_t>(kept++);
      store.origin[kept / 2 - 1] = store.origin[k];
    }
  }
  size_t sortedCount = 0;
  for (size_t s = 0; s < store.sorted.size(); ++s) {
    const uint32_t position = newPosition[store.sorted[s]];
    if (position != kReleasedPosition) store.sorted[sortedCount++] = position;
  }
  store.sorted.resize(sortedCount);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t j = newPosition[i];
    if (j != kReleasedPosition && j != i) {
      store.prefixClass[j] = store.prefixClass[i];
      store.weight[j] = store.weight[i];
    }
  }
  store.prefixClass.resize(kept);
  store.weight.resize(kept);
  store.origin.resize(kept / 2);
  Derive_runs(store);
  Derive_subjects(store);
}

PassResult Trim_compact(CompactStore& store, double threshold) {
  for (bool repeated = false;; repeated = true) {
    const PassResult pass = Update_compact(store, threshold, true, repeated);
    if (!pass.needsTrimming) return pass;
    Cull_compact(store, threshold);
  }
}

// The locus step on the compact store: the phasings of Add_locus_any in the
// same order with the same weights, then the refined classes and their
// prefixes. Returns the new instance count, 0 when nothing could be added.
uint64_t Add_locus_compact(CompactStore& store, LocusKind kind) {
  const size_t count = store.prefixClass.size();
  if (count == 0 || count % 2 != 0 || store.phasedCount < 0) return 0;
  const size_t locus = static_cast<size_t>(store.phasedCount);
  const size_t loci = Compact_loci(store);
  if (locus >= loci) return 0;
  const size_t assignmentCount = count / 2;
  const int8_t* rows = store.rows.data();
  auto alleles_of = [&](size_t k, int8_t& a1, int8_t& a2) {
    const size_t row = 2 * static_cast<size_t>(store.origin[k]);
    a1 = rows[row * loci + locus];
    a2 = rows[(row + 1) * loci + locus];
  };

  uint64_t needed = 0;
  int64_t typed = 0;
  int64_t allele2 = 0;
  for (size_t k = 0; k < assignmentCount; ++k) {
    int8_t a1 = 0;
    int8_t a2 = 0;
    alleles_of(k, a1, a2);
    const bool differ = store.prefixClass[2 * k] != store.prefixClass[2 * k + 1];
    Count_assignment(a1, a2, differ, kind, needed, typed, allele2);
  }
  // Positions are 32-bit: a store beyond that has run out of memory anyway.
  if (needed >= kReleasedPosition) return 0;
  const LocusFactors factors = Factors_of(typed, allele2);
  if (needed > store.capacity) store.capacity = needed;

  const size_t total = static_cast<size_t>(needed);
  std::vector<uint32_t> cls(total);
  std::vector<double> weight(total);
  std::vector<uint32_t> origin(total / 2);
  std::vector<uint8_t> allele(total);
  size_t at = 0;
  auto put = [&](uint32_t c, double w, int8_t a) {
    cls[at] = c;
    weight[at] = w;
    allele[at] = static_cast<uint8_t>(a);
    ++at;
  };
  for (size_t k = 0; k < assignmentCount; ++k) {
    int8_t a1 = 0;
    int8_t a2 = 0;
    alleles_of(k, a1, a2);
    const size_t first = at;
    Extend_assignment(put, a1, a2, store.prefixClass[2 * k], store.prefixClass[2 * k + 1],
                      store.weight[2 * k], store.weight[2 * k + 1], kind, factors);
    for (size_t j = first / 2; j < at / 2; ++j) origin[j] = store.origin[k];
  }
  store.origin = std::move(origin);
  store.weight = std::move(weight);
  Refine_classes(store, cls, allele, locus);
  // The haplotype order: by new class, equal classes in subject order.
  const size_t classCount = store.classFrequency.size();
  std::vector<uint32_t> order(total);
  {
    std::vector<uint32_t> next(classCount + 1, 0);
    for (size_t i = 0; i < total; ++i) ++next[cls[i] + 1];
    for (size_t c = 1; c < next.size(); ++c) next[c] += next[c - 1];
    store.runStart.assign(next.begin(), next.end());
    for (size_t i = 0; i < total; ++i) order[next[cls[i]]++] = static_cast<uint32_t>(i);
  }
  store.prefixClass = std::move(cls);
  store.sorted = std::move(order);
  store.phasedCount += 1;
  Derive_subjects(store);
  return needed;
}

// Whether the instance store can be phased in the compact form: rows of L
// codes 0..3 and no phased prefix yet.
bool Compactable(const InstanceStore& store) {
  if (store.phasedCount != 0) return false;
  const size_t loci = Locus_count(store);
  for (const InstancePtr& instance : store.subjectOrdered) {
    if (instance == nullptr || instance->alleles.size() != loci) return false;
    for (int8_t code : instance->alleles) {
      if (code < 0 || code > 3) return false;
    }
  }
  return true;
}

}  // namespace

uint64_t Capacity_estimate(double budgetMb, int32_t locusCount, double bytesPerLocus) {
  const double bytes =
      (budgetMb - kMemoryReserveMb) * 1000000.0 - static_cast<double>(locusCount) * bytesPerLocus;
  const double slots = bytes / kBytesPerSlot;
  if (!(slots >= 1.0)) return 0;  // no room at all (also catches NaN)
  if (slots >= 1.8e19) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(slots);  // truncation toward zero
}

InstancePtr New_instance(uint64_t subjectKey, double frequency, double weight,
                         const int8_t* source, size_t locusCount) {
  auto instance = std::make_unique<HaplotypeInstance>();
  instance->subjectKey = subjectKey;
  instance->frequency = frequency;
  instance->weight = weight;
  if (source != nullptr) {
    instance->alleles.assign(source, source + locusCount);
  } else {
    instance->alleles.assign(locusCount, 0);
  }
  return instance;
}

InstancePtr Clone_instance(const HaplotypeInstance& instance) {
  return std::make_unique<HaplotypeInstance>(instance);
}

int Compare_prefix(const HaplotypeInstance& a, const HaplotypeInstance& b, size_t phased) {
  const size_t count = std::min({phased, a.alleles.size(), b.alleles.size()});
  const int8_t* x = a.alleles.data();
  const int8_t* y = b.alleles.data();
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight alleles at a time; the lowest differing byte is the first
    // differing position.
    for (; i + 8 <= count; i += 8) {
      uint64_t u = 0;
      uint64_t v = 0;
      std::memcpy(&u, x + i, 8);
      std::memcpy(&v, y + i, 8);
      if (u != v) {
        i += static_cast<size_t>(std::countr_zero(u ^ v)) / 8;
        return x[i] < y[i] ? -1 : 1;
      }
    }
  }
  for (; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

int Compare_freq(const HaplotypeInstance& a, const HaplotypeInstance& b) {
  if (a.frequency > b.frequency) return -1;
  if (a.frequency < b.frequency) return 1;
  return 0;
}

void Sort_by_prefix(InstanceStore& store) {
  const size_t count = store.subjectOrdered.size();
  store.haplotypeSorted.resize(count);
  for (size_t i = 0; i < count; ++i) store.haplotypeSorted[i] = store.subjectOrdered[i].get();
  const size_t phased = Phased_count(store);
  std::stable_sort(store.haplotypeSorted.begin(), store.haplotypeSorted.end(),
                   [phased](const HaplotypeInstance* a, const HaplotypeInstance* b) {
                     return Compare_prefix(*a, *b, phased) < 0;
                   });
  uint64_t rank = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && Compare_prefix(*store.haplotypeSorted[i - 1], *store.haplotypeSorted[i], phased) != 0) {
      ++rank;
    }
    store.haplotypeSorted[i]->prefixRank = rank;
  }
}

uint64_t Add_locus(InstanceStore& store) { return Add_locus_alone(store, LocusKind::kGenotype); }

uint64_t Add_locus_haploid(InstanceStore& store) {
  return Add_locus_alone(store, LocusKind::kHaploid);
}

void Estimate_freq(InstanceStore& store, double priorThreshold) {
  EmArrays arrays;
  Load_numbers(store, arrays);
  Derive_order(arrays);
  Estimate_kernel(arrays, priorThreshold);
  for (size_t i = 0; i < arrays.frequency.size(); ++i) {
    store.subjectOrdered[i]->frequency = arrays.frequency[i];
  }
}

uint64_t Update_weights(InstanceStore& store, double threshold, double& logLikelihood, bool trim) {
  EmArrays arrays;
  Load_numbers(store, arrays);
  if (trim) {
    Derive_order(arrays);
    logLikelihood = Trim_until_settled(store, arrays, threshold).logLikelihood;
  } else {
    logLikelihood = Update_kernel(arrays, threshold, false, false).logLikelihood;
  }
  Write_back(store, arrays);
  return store.subjectOrdered.size();
}

EmOutcome Run_EM(InstanceStore& store) {
  EmArrays arrays;
  Load_numbers(store, arrays);
  Derive_order(arrays);
  const EmOutcome outcome = Run_EM_kernel(arrays);
  Write_back(store, arrays);
  return outcome;
}


bool Phase_loci(InstanceStore& store, LocusKind kind) {
  const size_t count = store.subjectOrdered.size();
  if (store.phasedCount >= store.locusCount || count == 0 || count % 2 != 0 ||
      !Compactable(store)) {
    return Phase_instances(store, kind);
  }
  // The compact form does the work; the instances are made again at the end.
  CompactStore compact;
  compact.locusCount = store.locusCount;
  compact.capacity = store.capacity;
  for (size_t k = 0; k < count / 2; ++k) {
    const HaplotypeInstance& a = *store.subjectOrdered[2 * k];
    const HaplotypeInstance& b = *store.subjectOrdered[2 * k + 1];
    Load_pair(compact, a.subjectKey, b.subjectKey, a.weight, b.weight, a.alleles.data(),
              b.alleles.data());
  }
  // A failure leaves the caller nothing to read: it reports exhausted memory.
  if (!Phase_compact(compact, kind)) return false;
  Order_for_closing(compact);
  const size_t loci = Locus_count(store);
  const size_t instanceCount = compact.prefixClass.size();
  std::vector<InstancePtr> instances(instanceCount);
  std::vector<int8_t> alleles(loci);
  for (size_t i = 0; i < instanceCount; ++i) {
    for (size_t j = 0; j < loci; ++j) alleles[j] = Compact_allele(compact, i, j);
    instances[i] = New_instance(Compact_key(compact, i), Compact_frequency(compact, i),
                                compact.weight[i], alleles.data(), loci);
    instances[i]->prefixRank = compact.prefixClass[i];
  }
  store.subjectOrdered = std::move(instances);
  store.spare.clear();
  store.haplotypeSorted.resize(instanceCount);
  for (size_t s = 0; s < instanceCount; ++s) {
    store.haplotypeSorted[s] = store.subjectOrdered[compact.sorted[s]].get();
  }
  store.phasedCount = compact.phasedCount;
  store.capacity = compact.capacity;
  return true;
}

bool Load_assignment(CompactStore& store, uint64_t subjectKey, const int8_t* first,
                     const int8_t* second) {
  return Load_pair(store, subjectKey, subjectKey, 1.0, 1.0, first, second);
}

bool Load_subjects(CompactStore& store, std::vector<int8_t> rows, std::vector<uint32_t> kinds) {
  const size_t loci = Compact_loci(store);
  if (!store.loadedSubject.empty() || loci == 0 || rows.size() % (2 * loci) != 0) return false;
  uint8_t outside = 0;
  for (const int8_t code : rows) outside |= static_cast<uint8_t>(code) & ~3u;
  if (outside != 0) return false;
  const size_t subjects = rows.size() / (2 * loci);
  if (!kinds.empty()) {
    if (kinds.size() != subjects) return false;
    uint32_t next = 0;  // kinds come numbered in order of first appearance
    for (const uint32_t kind : kinds) {
      if (kind > next) return false;
      if (kind == next) ++next;
    }
    store.kindCount = next;
    store.kindsGiven = true;
  }
  store.loadedKind = std::move(kinds);
  store.rows = std::move(rows);
  store.rowKey.resize(2 * subjects);
  store.loadedSubject.resize(subjects);
  store.origin.resize(subjects);
  for (size_t i = 0; i < subjects; ++i) {
    store.rowKey[2 * i] = i + 1;
    store.rowKey[2 * i + 1] = i + 1;
    store.loadedSubject[i] = static_cast<uint32_t>(i);
    store.origin[i] = static_cast<uint32_t>(i);
  }
  store.prefixClass.assign(2 * subjects, 0);
  store.weight.assign(2 * subjects, 1.0);
  store.loadedWeight.assign(2 * subjects, 1.0);
  return true;
}

namespace {

// The start of Phase_compact: one class, the identity order, the kinds.
// False when the store was phased already.
bool Start_compact(CompactStore& store) {
  if (store.phasedCount != 0) return false;
  const size_t count = store.prefixClass.size();
  // Before the first locus every instance has the empty prefix: one class.
  store.classBlocks.clear();
  store.classWords = 0;
  store.classFrequency.assign(count > 0 ? 1 : 0, 0.0);
  store.sorted.resize(count);
  for (size_t i = 0; i < count; ++i) store.sorted[i] = static_cast<uint32_t>(i);
  Derive_runs(store);
  if (!store.kindsGiven) Derive_kinds(store);
  return true;
}

// Phase_compact's loop over subjects.
bool Phase_subjects(CompactStore& store, LocusKind kind) {
  Derive_subjects(store);
  while (store.phasedCount < store.locusCount) {
    if (Add_locus_compact(store, kind) == 0) return false;
    Run_EM_compact(store);
    const bool cull = (store.phasedCount + 1) % kCullInterval == 0;
    if (cull) {
      Trim_compact(store, kPosteriorTrim);
    } else {
      Update_compact(store, kPosteriorTrim, false, false);
    }
  }
  return true;
}

}  // namespace

bool Phase_compact(CompactStore& store, LocusKind kind) {
  if (!Start_compact(store)) return false;
  if (By_kinds_pays(store)) return Phase_kinds(store, kind);
  return Phase_subjects(store, kind);
}

void Phase_compact_stream(const std::function<CompactStore*()>& next,
                          const std::function<void(CompactStore&, bool)>& done, LocusKind kind) {
  // The stores that go by kind are phased side by side, the others one by
  // one as they come.
  const auto next_by_kinds = [&]() -> CompactStore* {
    for (;;) {
      CompactStore* store = next();
      if (store == nullptr) return nullptr;
      if (!Start_compact(*store)) {
        done(*store, false);
      } else if (By_kinds_pays(*store)) {
        return store;
      } else {
        done(*store, Phase_subjects(*store, kind));
      }
    }
  };
  Phase_kinds_stream(next_by_kinds, done, kind);
}

std::vector<uint32_t> Distinct_compact(CompactStore& store) {
  std::vector<uint32_t> distinct;
  Order_for_closing(store);
  if (store.sorted.empty()) return distinct;
  Estimate_compact(store, kPriorTrim);
  distinct.reserve(store.runStart.size());
  for (size_t run = 0; run + 1 < store.runStart.size(); ++run) {
    distinct.push_back(store.sorted[store.runStart[run]]);
  }
  std::stable_sort(distinct.begin(), distinct.end(), [&store](uint32_t a, uint32_t b) {
    return Compact_frequency(store, a) > Compact_frequency(store, b);
  });
  return distinct;
}

int8_t Compact_allele(const CompactStore& store, size_t instance, size_t locus) {
  if (locus < static_cast<size_t>(std::max(store.phasedCount, 0))) {
    const uint64_t word = Class_word(
        store, static_cast<size_t>(store.prefixClass[instance]) * store.classWords + locus / 32);
    return static_cast<int8_t>((word >> (2 * (locus % 32))) & 3u);
  }
  const size_t row = 2 * static_cast<size_t>(store.origin[instance / 2]) + (instance & 1u);
  return store.rows[row * Compact_loci(store) + locus];
}

uint64_t Compact_key(const CompactStore& store, size_t instance) {
  return store.rowKey[2 * static_cast<size_t>(store.origin[instance / 2]) + (instance & 1u)];
}

double Compact_frequency(const CompactStore& store, size_t instance) {
  return store.classFrequency[store.prefixClass[instance]];
}

uint64_t Count_distinct(const InstanceStore& store) {
  const std::vector<HaplotypeInstance*>& sorted = store.haplotypeSorted;
  uint64_t distinct = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || Compare_prefix(*sorted[i - 1], *sorted[i], Phased_count(store)) != 0) ++distinct;
  }
  return distinct;
}

std::vector<HaplotypeInstance*> Collect_distinct(const InstanceStore& store) {
  const std::vector<HaplotypeInstance*>& sorted = store.haplotypeSorted;
  std::vector<HaplotypeInstance*> distinct;
  distinct.reserve(Count_distinct(store));
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || Compare_prefix(*sorted[i - 1], *sorted[i], Phased_count(store)) != 0) distinct.push_back(sorted[i]);
  }
  return distinct;
}

std::vector<HaplotypeInstance*> Distinct_by_frequency(InstanceStore& store) {
  // The prefix classes left by the last locus give the haplotype order
  // without comparing allele arrays again.
  EmArrays arrays;
  Load_numbers(store, arrays);
  Derive_order(arrays);
  Estimate_kernel(arrays, kPriorTrim);
  std::vector<InstancePtr>& slots = store.subjectOrdered;
  store.haplotypeSorted.resize(slots.size());
  for (size_t s = 0; s < slots.size(); ++s) {
    HaplotypeInstance* instance = slots[arrays.sortedInstance[s]].get();
    instance->frequency = arrays.frequency[arrays.sortedInstance[s]];
    store.haplotypeSorted[s] = instance;
  }
  std::vector<HaplotypeInstance*> distinct;
  distinct.reserve(arrays.runStart.size());
  for (size_t run = 0; run + 1 < arrays.runStart.size(); ++run) {
    distinct.push_back(store.haplotypeSorted[arrays.runStart[run]]);
  }
  // Stable, so that equally frequent haplotypes stay in haplotype order.
  std::stable_sort(distinct.begin(), distinct.end(),
                   [](const HaplotypeInstance* a, const HaplotypeInstance* b) {
                     return Compare_freq(*a, *b) < 0;
                   });
  return distinct;
}

}  // namespace qm
