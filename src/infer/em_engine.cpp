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

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace qm {

namespace {

constexpr int8_t kMissingCode = 0;  // allele code of a missing allele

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

// What one E-step pass found.
struct PassResult {
  double logLikelihood = 0.0;  // sum of ln(subject likelihood) over the counted subjects
  bool needsTrimming = false;  // some assignment fell below the threshold
};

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
    bool keeper = false;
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
      if (!trim || keeper) result.logLikelihood += std::log(total);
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
