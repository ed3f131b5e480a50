// The compact store's steps that both ways of phasing it take: the class
// table, the locus counts and phasings, the refinement of the classes and
// the M step's sums (the E step of one subject is defined in the header).
#include "infer/compact_steps.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qm {

uint64_t& Class_word(CompactStore& store, size_t i) {
  return store.classBlocks[i >> kBlockShift][i & (kBlockWords - 1)];
}
uint64_t Class_word(const CompactStore& store, size_t i) {
  return store.classBlocks[i >> kBlockShift][i & (kBlockWords - 1)];
}
// A table of one block holds only the words asked for, so that the small
// tables of short blocks do not each clear a whole block.
void Resize_class_words(CompactStore& store, size_t words) {
  const size_t blocks = (words + kBlockWords - 1) >> kBlockShift;
  std::vector<std::vector<uint64_t>>& table = store.classBlocks;
  if (blocks <= 1) {
    table.resize(blocks);
    if (blocks == 1 && table[0].size() < words) table[0].resize(words, 0);
    return;
  }
  if (!table.empty() && table[0].size() < kBlockWords) table[0].resize(kBlockWords, 0);
  const size_t before = table.size();
  table.resize(blocks);
  for (size_t b = before; b < blocks; ++b) table[b].assign(kBlockWords, 0);
}

// Runs of equal classes in the haplotype order.
void Derive_runs(CompactStore& store) {
  std::vector<uint32_t>& runStart = store.runStart;
  runStart.clear();
  const std::vector<uint32_t>& sorted = store.sorted;
  const size_t count = sorted.size();
  // Every instance holds a class below the class count: with one class (as
  // before the first locus) the whole order is one run.
  if (store.classFrequency.size() == 1 && count > 0) {
    runStart.assign({0, static_cast<uint32_t>(count)});
    return;
  }
  const uint32_t* cls = store.prefixClass.data();
  uint32_t previous = 0;
  for (size_t s = 0; s < count; ++s) {
    const uint32_t c = cls[sorted[s]];
    if (s == 0 || c != previous) runStart.push_back(static_cast<uint32_t>(s));
    previous = c;
  }
  runStart.push_back(static_cast<uint32_t>(count));
}

LocusFactors Factors_of(int64_t typed, int64_t allele2) {
  LocusFactors f;
  f.p = typed > 0 ? static_cast<double>(allele2) / static_cast<double>(typed) : kUntypedAllele2;
  f.q = 1.0 - f.p;
  f.pq = f.p * f.q;
  f.twoPq = 2.0 * f.p * f.q;
  f.pp = f.p * f.p;
  f.qq = f.q * f.q;
  return f;
}

// One assignment's share of the locus counts: the slots its phasings need,
// its typed alleles and its allele-2 count.
void Count_assignment(int8_t a1, int8_t a2, bool differ, LocusKind kind, uint64_t& needed,
                      int64_t& typed, int64_t& allele2) {
  if (a1 == kMissingCode) {
    needed += kind == LocusKind::kGenotype ? (differ ? 8 : 6) : 4;
  } else {
    typed += 2;
    allele2 += a1 + a2 - 2;
    needed += (differ && a1 != a2) ? 4 : 2;
  }
}

// The classes after locus `locus` is phased: the old classes that still hold
// an instance, each split by the new allele, numbered in haplotype order (old
// class, then the allele: codes 0..3, so unsigned order is signed order). The
// class table is rewritten in place and the frequencies cleared; cls holds
// every instance's old class on entry and its new class on return.
void Refine_classes(CompactStore& store, std::vector<uint32_t>& cls,
                    const std::vector<uint8_t>& allele, size_t locus) {
  // Old classes without an instance left (culled) give up their numbers
  // and their rows, so that every new class can take its row from a row at
  // or before its own place.
  const size_t oldWords = store.classWords;
  size_t denseCount = 0;
  {
    std::vector<uint32_t> dense(store.classFrequency.size(), kReleasedPosition);
    for (uint32_t c : cls) dense[c] = 0;
    for (size_t c = 0; c < dense.size(); ++c) {
      if (dense[c] == kReleasedPosition) continue;
      dense[c] = static_cast<uint32_t>(denseCount);
      if (denseCount != c) {
        for (size_t w = 0; w < oldWords; ++w) {
          Class_word(store, denseCount * oldWords + w) = Class_word(store, c * oldWords + w);
        }
      }
      ++denseCount;
    }
    for (uint32_t& c : cls) c = dense[c];
  }
  // New classes: each key 4 x class + allele that occurs, in key order.
  std::vector<uint32_t> classOfKey(4 * denseCount, kReleasedPosition);
  for (size_t i = 0; i < cls.size(); ++i) classOfKey[4 * static_cast<size_t>(cls[i]) + allele[i]] = 0;
  std::vector<uint32_t> sourceOf;
  std::vector<uint8_t> alleleOf;
  for (size_t key = 0; key < classOfKey.size(); ++key) {
    if (classOfKey[key] == kReleasedPosition) continue;
    classOfKey[key] = static_cast<uint32_t>(sourceOf.size());
    sourceOf.push_back(static_cast<uint32_t>(key / 4));
    alleleOf.push_back(static_cast<uint8_t>(key % 4));
  }
  for (size_t i = 0; i < cls.size(); ++i) cls[i] = classOfKey[4 * static_cast<size_t>(cls[i]) + allele[i]];
  const size_t classCount = sourceOf.size();

  // The new rows, written from the last class down in the same table: new
  // class r comes from old class c <= r and rows never shrink, so a row is
  // written only over rows already read (or over its own source, which no
  // smaller class reads).
  const size_t words = (2 * (locus + 1) + 63) / 64;
  Resize_class_words(store, std::max(classCount * words, denseCount * oldWords));
  for (size_t r = classCount; r-- > 0;) {
    const size_t source = static_cast<size_t>(sourceOf[r]) * oldWords;
    const size_t target = r * words;
    for (size_t w = oldWords; w-- > 0;) Class_word(store, target + w) = Class_word(store, source + w);
    for (size_t w = oldWords; w < words; ++w) Class_word(store, target + w) = 0;
    Class_word(store, target + locus / 32) |= static_cast<uint64_t>(alleleOf[r])
                                              << (2 * (locus % 32));
  }
  Resize_class_words(store, classCount * words);
  store.classWords = words;
  store.classFrequency.assign(classCount, 0.0);
}

double Sum_runs(const std::vector<uint32_t>& runStart, const uint32_t* order, const double* weight,
                std::vector<double>& runWeight) {
  const size_t runCount = runStart.empty() ? 0 : runStart.size() - 1;
  runWeight.resize(runCount);
  double total = 0.0;
  for (size_t run = 0; run < runCount; ++run) {
    double sum = 0.0;
    for (size_t s = runStart[run]; s < runStart[run + 1]; ++s) {
      const double w = weight[order[s]];
      sum += w;
      total += w;
    }
    runWeight[run] = sum;
  }
  return total;
}

SumWalk Start_walk(const RunSums& sums) {
  const std::vector<uint32_t>& runStart = *sums.runStart;
  SumWalk walk;
  walk.runStart = runStart.data();
  walk.runCount = runStart.empty() ? 0 : runStart.size() - 1;
  walk.order = sums.order;
  walk.weight = sums.weight;
  sums.runWeight->resize(walk.runCount);
  walk.runWeight = sums.runWeight->data();
  walk.at = walk.runCount == 0 ? 0 : runStart[0];
  return walk;
}

bool Walk_ended(SumWalk& walk) {
  // Closes the runs the walk has reached the end of (empty runs included).
  while (walk.run < walk.runCount && walk.at == walk.runStart[walk.run + 1]) {
    walk.runWeight[walk.run] = walk.sum;
    walk.sum = 0.0;
    ++walk.run;
  }
  return walk.run >= walk.runCount;
}

namespace {

// K walks together until one of them ends.
template <size_t K>
void Walk_together(SumWalk* const* walks) {
  for (;;) {
    size_t steps = SIZE_MAX;
    for (size_t j = 0; j < K; ++j) {
      if (Walk_ended(*walks[j])) return;
      steps = std::min<size_t>(steps, walks[j]->runStart[walks[j]->run + 1] - walks[j]->at);
    }
    // Every walk goes on to where the first of their current runs ends.
    std::array<const uint32_t*, K> order;
    std::array<const double*, K> weight;
    std::array<double, K> sum;
    std::array<double, K> total;
    for (size_t j = 0; j < K; ++j) {
      order[j] = walks[j]->order + walks[j]->at;
      weight[j] = walks[j]->weight;
      sum[j] = walks[j]->sum;
      total[j] = walks[j]->total;
    }
    for (size_t k = 0; k < steps; ++k) {
      for (size_t j = 0; j < K; ++j) {
        const double w = weight[j][order[j][k]];
        sum[j] += w;
        total[j] += w;
      }
    }
    for (size_t j = 0; j < K; ++j) {
      walks[j]->sum = sum[j];
      walks[j]->total = total[j];
      walks[j]->at += steps;
    }
  }
}

}  // namespace

void Walk_until_one_ends(std::span<SumWalk* const> walks) {
  switch (walks.size()) {
    case 0:
      return;
    case 1:
      return Walk_together<1>(walks.data());
    case 2:
      return Walk_together<2>(walks.data());
    case 3:
      return Walk_together<3>(walks.data());
    default:
      return Walk_together<kSumsTogether>(walks.data());
  }
}

// The haplotype order and its runs, when phasing by kind left them to be
// made: a stable sort of the instances by class.
void Order_for_closing(CompactStore& store) {
  const size_t count = store.prefixClass.size();
  if (store.sorted.size() == count) return;
  std::vector<uint32_t> next(store.classFrequency.size() + 1, 0);
  for (uint32_t c : store.prefixClass) ++next[c + 1];
  for (size_t c = 1; c < next.size(); ++c) next[c] += next[c - 1];
  store.sorted.resize(count);
  for (size_t i = 0; i < count; ++i) store.sorted[next[store.prefixClass[i]]++] = static_cast<uint32_t>(i);
  Derive_runs(store);
}

}  // namespace qm
