// The EM haplotype engine: instances, the locus step, the M and E steps and
// the per-locus procedure shared by every inference run.
//
// Sorting and run detection inside the per-locus loop use prefixRank, an
// integer class of each instance's phased prefix, instead of comparing allele
// arrays: adding locus P refines the classes by the new allele, so one locus
// costs a sort of integer keys and each EM iteration is linear in the count.
#include "infer/em_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace qm {

namespace {

EngineLoci g_loci;

constexpr int8_t kMissingCode = 0;  // allele code of a missing allele

size_t Locus_count() { return g_loci.locusCount > 0 ? static_cast<size_t>(g_loci.locusCount) : 0; }
size_t Phased_count() {
  return g_loci.phasedCount > 0 ? static_cast<size_t>(g_loci.phasedCount) : 0;
}

// An instance's sort key at a new locus: its prefix class, then its allele
// there as a signed value (shifted so that unsigned order is signed order).
uint64_t Refined_key(const HaplotypeInstance& instance, size_t locus) {
  const uint8_t allele = static_cast<uint8_t>(static_cast<uint8_t>(instance.alleles[locus]) ^ 0x80u);
  return (instance.prefixRank << 8) | allele;
}

// Sorts the subject-ordered references by their prefix class and allele at
// the locus just added, keeping subject order among equals, into the
// haplotype-sorted array, and renumbers the classes for the longer prefix.
void Refine_order(InstanceStore& store, size_t locus) {
  struct Keyed {
    uint64_t key;                 // prefix class and allele at the locus
    HaplotypeInstance* instance;  // the instance it belongs to
  };
  const size_t count = store.subjectOrdered.size();
  std::vector<Keyed> keyed(count);
  for (size_t i = 0; i < count; ++i) {
    HaplotypeInstance* instance = store.subjectOrdered[i].get();
    keyed[i] = {Refined_key(*instance, locus), instance};
  }
  // Stable, so that the first instance of a run of equal haplotypes (the one
  // that represents it) is the same on every platform.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  store.haplotypeSorted.resize(count);
  uint64_t rank = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && keyed[i].key != keyed[i - 1].key) ++rank;
    keyed[i].instance->prefixRank = rank;
    store.haplotypeSorted[i] = keyed[i].instance;
  }
}

// Sets the allele of the new locus and scales the weight by its factor.
void Extend(HaplotypeInstance& instance, size_t locus, int8_t allele, double factor) {
  instance.alleles[locus] = allele;
  instance.weight = instance.weight * factor;
}

// Both locus steps: counting pass, growth of the store, backward in-place
// expansion, then the refined order. In haploid mode a missing allele gives
// two completions instead of the four phasings of a missing genotype.
uint64_t Add_locus_any(InstanceStore& store, LocusKind kind) {
  std::vector<InstancePtr>& slots = store.subjectOrdered;
  const size_t count = slots.size();
  const size_t locusCount = Locus_count();
  if (count == 0 || count % 2 != 0 || g_loci.phasedCount < 0) return 0;
  const size_t locus = Phased_count();
  if (locus >= locusCount) return 0;
  for (const InstancePtr& instance : slots) {
    if (!instance || instance->alleles.size() <= locus) return 0;
  }

  // Counting pass: slots needed and the allele-2 count of the typed genotypes.
  // A subject is counted once for each of its assignments.
  const size_t assignmentCount = count / 2;
  uint64_t needed = 0;
  int64_t typed = 0;
  int64_t allele2 = 0;
  for (size_t k = 0; k < assignmentCount; ++k) {
    const HaplotypeInstance& a = *slots[2 * k];
    const HaplotypeInstance& b = *slots[2 * k + 1];
    const int8_t a1 = a.alleles[locus];
    const int8_t a2 = b.alleles[locus];
    const bool differ = a.prefixRank != b.prefixRank;
    if (a1 == kMissingCode) {
      // Only the first allele decides whether the genotype is missing.
      if (kind == LocusKind::kGenotype) {
        needed += differ ? 8 : 6;
      } else {
        needed += 4;
      }
    } else {
      typed += 2;
      allele2 += a1 + a2 - 2;
      needed += (differ && a1 != a2) ? 4 : 2;
    }
  }
  // Frequency of allele 2 at the new locus; an untyped locus counts as even.
  const double p = typed > 0 ? static_cast<double>(allele2) / static_cast<double>(typed)
                             : kUntypedAllele2;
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

  // Backward expansion: assignment k's results go to the top of the free
  // region, which never starts below slot 2k, so nothing unread is
  // overwritten. Each assignment's results are written in ascending order.
  size_t top = needed;
  InstancePtr produced[8];
  for (size_t k = assignmentCount; k-- > 0;) {
    InstancePtr a = std::move(slots[2 * k]);
    InstancePtr b = std::move(slots[2 * k + 1]);
    const int8_t a1 = a->alleles[locus];
    const int8_t a2 = b->alleles[locus];
    const bool differ = a->prefixRank != b->prefixRank;
    size_t made = 0;
    if (a1 == kMissingCode && kind == LocusKind::kGenotype) {
      if (differ) {
        // (2,1) and (1,2) are different phasings once the prefixes differ.
        produced[made] = Clone_instance(*a);
        Extend(*produced[made++], locus, 2, pq);
        produced[made] = Clone_instance(*b);
        Extend(*produced[made++], locus, 1, pq);
        produced[made] = Clone_instance(*a);
        Extend(*produced[made++], locus, 1, pq);
        produced[made] = Clone_instance(*b);
        Extend(*produced[made++], locus, 2, pq);
      } else {
        // With equal prefixes (1,2) and (2,1) are one pair: weight 2pq.
        produced[made] = Clone_instance(*a);
        Extend(*produced[made++], locus, 1, twoPq);
        produced[made] = Clone_instance(*b);
        Extend(*produced[made++], locus, 2, twoPq);
      }
      produced[made] = Clone_instance(*a);
      Extend(*produced[made++], locus, 2, pp);
      produced[made] = Clone_instance(*b);
      Extend(*produced[made++], locus, 2, pp);
      Extend(*a, locus, 1, qq);
      Extend(*b, locus, 1, qq);
      produced[made++] = std::move(a);
      produced[made++] = std::move(b);
    } else if (a1 == kMissingCode) {
      // Haploid completion: allele 2 with weight p, allele 1 with 1 - p.
      produced[made] = Clone_instance(*a);
      Extend(*produced[made++], locus, 2, p);
      produced[made] = Clone_instance(*b);
      Extend(*produced[made++], locus, 2, p);
      Extend(*a, locus, 1, q);
      Extend(*b, locus, 1, q);
      produced[made++] = std::move(a);
      produced[made++] = std::move(b);
    } else if (differ && a1 != a2) {
      // A heterozygous locus after a differing prefix: both phases, half each.
      a->weight = a->weight * 0.5;
      b->weight = b->weight * 0.5;
      InstancePtr swappedA = Clone_instance(*a);
      InstancePtr swappedB = Clone_instance(*b);
      swappedA->alleles[locus] = a2;
      swappedB->alleles[locus] = a1;
      produced[made++] = std::move(a);
      produced[made++] = std::move(b);
      produced[made++] = std::move(swappedA);
      produced[made++] = std::move(swappedB);
    } else {
      // Homozygous, or identical prefixes: both orders are the same pair.
      produced[made++] = std::move(a);
      produced[made++] = std::move(b);
    }
    top -= made;
    for (size_t j = 0; j < made; ++j) slots[top + j] = std::move(produced[j]);
  }

  g_loci.phasedCount += 1;
  Refine_order(store, locus);
  return needed;
}

}  // namespace

EngineLoci& engineLoci() { return g_loci; }

uint64_t Capacity_estimate(double budgetMb, int32_t locusCount, double bytesPerLocus) {
  const double bytes =
      (budgetMb - kMemoryReserveMb) * 1000000.0 - static_cast<double>(locusCount) * bytesPerLocus;
  const double slots = bytes / kBytesPerSlot;
  if (!(slots >= 1.0)) return 0;  // no room at all (also catches NaN)
  if (slots >= 1.8e19) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(slots);  // truncation toward zero
}

InstancePtr New_instance(uint64_t subjectKey, double frequency, double weight,
                         const int8_t* source) {
  auto instance = std::make_unique<HaplotypeInstance>();
  instance->subjectKey = subjectKey;
  instance->frequency = frequency;
  instance->weight = weight;
  const size_t locusCount = Locus_count();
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

int Compare_prefix(const HaplotypeInstance& a, const HaplotypeInstance& b) {
  const size_t count = std::min({Phased_count(), a.alleles.size(), b.alleles.size()});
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
  std::stable_sort(store.haplotypeSorted.begin(), store.haplotypeSorted.end(),
                   [](const HaplotypeInstance* a, const HaplotypeInstance* b) {
                     return Compare_prefix(*a, *b) < 0;
                   });
  uint64_t rank = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && Compare_prefix(*store.haplotypeSorted[i - 1], *store.haplotypeSorted[i]) != 0) {
      ++rank;
    }
    store.haplotypeSorted[i]->prefixRank = rank;
  }
}

uint64_t Add_locus(InstanceStore& store) { return Add_locus_any(store, LocusKind::kGenotype); }

uint64_t Add_locus_haploid(InstanceStore& store) {
  return Add_locus_any(store, LocusKind::kHaploid);
}

void Estimate_freq(InstanceStore& store, double priorThreshold) {
  const std::vector<HaplotypeInstance*>& sorted = store.haplotypeSorted;
  const size_t count = sorted.size();
  // Sums run in the order of the sorted array.
  double total = 0.0;
  for (const HaplotypeInstance* instance : sorted) total += instance->weight;
  size_t begin = 0;
  while (begin < count) {
    const uint64_t rank = sorted[begin]->prefixRank;
    size_t end = begin;
    double runWeight = 0.0;
    while (end < count && sorted[end]->prefixRank == rank) {
      runWeight += sorted[end]->weight;
      ++end;
    }
    double frequency = runWeight / total;
    if (frequency < priorThreshold) frequency = 0.0;
    for (size_t i = begin; i < end; ++i) sorted[i]->frequency = frequency;
    begin = end;
  }
}

uint64_t Update_weights(InstanceStore& store, double threshold, double& logLikelihood,
                        bool trim) {
  std::vector<InstancePtr>& slots = store.subjectOrdered;
  for (int pass = 0;; ++pass) {
    const size_t count = slots.size();
    bool needsTrimming = false;
    double llh = 0.0;
    size_t first = 0;
    while (first + 1 < count) {
      // The subject's assignments: consecutive pairs whose first instance
      // carries the key of its first one.
      const uint64_t key = slots[first]->subjectKey;
      size_t end = first;
      double total = 0.0;
      for (; end + 1 < count && slots[end]->subjectKey == key; end += 2) {
        HaplotypeInstance& a = *slots[end];
        HaplotypeInstance& b = *slots[end + 1];
        double likelihood = a.frequency * b.frequency;
        // Two different haplotypes can be drawn in either order.
        if (a.prefixRank != b.prefixRank) likelihood = likelihood * 2.0;
        a.weight = likelihood;
        b.weight = likelihood;
        total += likelihood;
      }
      bool keeper = false;
      if (total > 0.0) {
        for (size_t i = first; i < end; i += 2) {
          const double weight = slots[i]->weight / total;
          slots[i]->weight = weight;
          slots[i + 1]->weight = weight;
          if (weight >= threshold) {
            keeper = true;
          } else {
            needsTrimming = true;
          }
        }
        if (!trim || keeper) llh += std::log(total);
      } else if (trim && pass > 0) {
        // Every candidate of this subject has likelihood 0, and the pass
        // before already cut it down to its first assignment: it keeps that
        // one with weight 1.0, which ends the repetition.
        slots[first]->weight = 1.0;
        slots[first + 1]->weight = 1.0;
        keeper = true;
        if (end - first > 2) needsTrimming = true;
      } else {
        needsTrimming = true;
      }
      if (trim && !keeper) {
        // No candidate reaches the threshold: the first one survives the cut.
        slots[first]->weight = threshold + kSurvivalBonus;
        slots[first + 1]->weight = threshold + kSurvivalBonus;
      }
      first = end;
    }
    if (!trim || !needsTrimming) {
      logLikelihood = llh;
      return count;
    }
    // Release the assignments below the threshold. Both instances of an
    // assignment carry one weight, so pairs stay whole; dropping entries from
    // the sorted array keeps it the stable sort of the survivors.
    auto below = [threshold](const HaplotypeInstance* instance) {
      return instance->weight < threshold;
    };
    std::vector<HaplotypeInstance*>& sorted = store.haplotypeSorted;
    if (sorted.size() == count) {
      sorted.erase(std::remove_if(sorted.begin(), sorted.end(), below), sorted.end());
    } else {
      sorted.clear();
    }
    slots.erase(std::remove_if(slots.begin(), slots.end(),
                               [&below](const InstancePtr& instance) {
                                 return below(instance.get());
                               }),
                slots.end());
  }
}

EmOutcome Run_EM(InstanceStore& store) {
  EmOutcome outcome;
  double previous = 0.0;
  for (;;) {
    outcome.iterations += 1;
    Estimate_freq(store, kPriorTrim);
    double llh = 0.0;
    Update_weights(store, kPosteriorTrim, llh, false);
    outcome.logLikelihood = llh;
    // The first iteration after a new locus never stops the loop; a fall of
    // the log-likelihood does, as does a gain within the tolerance.
    bool goOn = outcome.iterations == 1 || llh - previous > kLlhTolerance;
    if (goOn && outcome.iterations >= kMaxEmIterations) goOn = false;
    previous = llh;
    if (!goOn) return outcome;
  }
}

bool Phase_loci(InstanceStore& store, LocusKind kind) {
  Sort_by_prefix(store);
  while (g_loci.phasedCount < g_loci.locusCount) {
    const uint64_t count =
        kind == LocusKind::kGenotype ? Add_locus(store) : Add_locus_haploid(store);
    if (count == 0) return false;
    Run_EM(store);
    // Culling after 4, 9, 14, ... phased loci keeps the candidates per
    // subject bounded without cutting before EM has seen a few loci.
    const bool cull = (g_loci.phasedCount + 1) % kCullInterval == 0;
    double llh = 0.0;
    Update_weights(store, kPosteriorTrim, llh, cull);
  }
  return true;
}

uint64_t Count_distinct(const InstanceStore& store) {
  const std::vector<HaplotypeInstance*>& sorted = store.haplotypeSorted;
  uint64_t distinct = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || Compare_prefix(*sorted[i - 1], *sorted[i]) != 0) ++distinct;
  }
  return distinct;
}

std::vector<HaplotypeInstance*> Collect_distinct(const InstanceStore& store) {
  const std::vector<HaplotypeInstance*>& sorted = store.haplotypeSorted;
  std::vector<HaplotypeInstance*> distinct;
  distinct.reserve(Count_distinct(store));
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i == 0 || Compare_prefix(*sorted[i - 1], *sorted[i]) != 0) distinct.push_back(sorted[i]);
  }
  return distinct;
}

std::vector<HaplotypeInstance*> Distinct_by_frequency(InstanceStore& store) {
  Sort_by_prefix(store);
  Estimate_freq(store, kPriorTrim);
  std::vector<HaplotypeInstance*> distinct = Collect_distinct(store);
  // Stable, so that equally frequent haplotypes stay in haplotype order.
  std::stable_sort(distinct.begin(), distinct.end(),
                   [](const HaplotypeInstance* a, const HaplotypeInstance* b) {
                     return Compare_freq(*a, *b) < 0;
                   });
  return distinct;
}

}  // namespace qm
