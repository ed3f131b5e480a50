// The EM haplotype engine on the compact store: loading, the locus step,
// the M and E steps, culling and the per-locus procedure shared by every
// run that phases with EM.
//
// Every instance is a prefix class and a weight: adding locus P refines the
// classes by the new allele, so the haplotype order is a counting sort of
// integer keys and no allele array is compared or copied.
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

}  // namespace

// One frequency per class. Both sums are taken in one walk: the total and each run's weight add the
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

namespace {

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

}  // namespace

// A subject with a representative other than itself takes its weights and
// its term from it; with spread unset its weights are left for
// Spread_weights.
PassResult Update_compact(CompactStore& store, double threshold, bool trim, bool repeated,
                          bool spread) {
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

namespace {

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

}  // namespace

PassResult Trim_compact(CompactStore& store, double threshold) {
  for (bool repeated = false;; repeated = true) {
    const PassResult pass = Update_compact(store, threshold, true, repeated);
    if (!pass.needsTrimming) return pass;
    Cull_compact(store, threshold);
  }
}

// The phasings of each assignment in the order of Extend_assignment, then
// the refined classes and their prefixes.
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

uint64_t Capacity_estimate(double budgetMb, int32_t locusCount, double bytesPerLocus) {
  const double bytes =
      (budgetMb - kMemoryReserveMb) * 1000000.0 - static_cast<double>(locusCount) * bytesPerLocus;
  const double slots = bytes / kBytesPerSlot;
  if (!(slots >= 1.0)) return 0;  // no room at all (also catches NaN)
  if (slots >= 1.8e19) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(slots);  // truncation toward zero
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

bool Begin_loci(CompactStore& store) {
  if (!Start_compact(store)) return false;
  Derive_subjects(store);
  return true;
}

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

}  // namespace qm
