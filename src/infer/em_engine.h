// The EM haplotype engine: per-subject candidate phasings (assignments) of
// haplotype instances, extended one locus at a time, with EM to convergence
// after every locus and periodic culling of improbable assignments.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "infer/engine_data.h"

namespace qm {

// One haplotype of one candidate phasing of one subject.
struct HaplotypeInstance {
  uint64_t subjectKey = 0;      // equal in all instances of a subject, different between subjects
  double frequency = 0.0;       // estimated frequency of the haplotype over alleles 0..P-1
  double weight = 1.0;          // posterior probability of the assignment it belongs to
  std::vector<int8_t> alleles;  // L allele codes; 0..P-1 phased, P.. as loaded
  uint64_t prefixRank = 0;      // engine's order class of alleles 0..P-1: equal ranks mean
                                // equal prefixes, a smaller rank a smaller prefix
};

using InstancePtr = std::unique_ptr<HaplotypeInstance>;

// Instance store: the subject-ordered array owns the instances, two per
// assignment (positions 2k and 2k+1); the haplotype-sorted array is a sorted
// copy of its references, rebuilt before every use.
struct InstanceStore {
  std::vector<InstancePtr> subjectOrdered;         // owner; count n = size(), always even
  std::vector<HaplotypeInstance*> haplotypeSorted; // sorted by Compare_prefix
  uint64_t capacity = 0;                           // slots planned; grows when a locus needs more
  std::vector<InstancePtr> spare;                  // culled instances, reused by later clones
  int32_t locusCount = 0;                          // L: loci of this store, alleles per instance
  int32_t phasedCount = 0;                         // P: loci 0..P-1 of every instance are phased
};

// Capacity from a memory budget in MB: ((M - 0.5) * 1e6 - L * bytesPerLocus) / 44,
// truncated toward zero (0 when negative).
uint64_t Capacity_estimate(double budgetMb, int32_t locusCount, double bytesPerLocus);

// A new instance with locusCount allele codes copied from source, or all 0
// without one.
InstancePtr New_instance(uint64_t subjectKey, double frequency, double weight,
                         const int8_t* source, size_t locusCount);
InstancePtr Clone_instance(const HaplotypeInstance& instance);

// Alleles 0..phased-1 compared as signed values: -1, 0 or +1.
int Compare_prefix(const HaplotypeInstance& a, const HaplotypeInstance& b, size_t phased);
// -1 when a's frequency is larger, +1 when smaller, 0 when equal.
int Compare_freq(const HaplotypeInstance& a, const HaplotypeInstance& b);

// Phases loci P..L-1: for each, Add_locus (the store grows when it needs more
// slots than planned), sort, EM to convergence and a culling pass every
// kCullInterval loci. A store the compact form holds (P = 0, an even count,
// every instance L codes of 0..3: every store the runs make) is phased as a
// CompactStore by Phase_compact, bit for bit the same, and its instances are
// made again from it; any other store is phased step by step on its
// instances. Returns true when every locus was added (also when none was
// left to add); false when the store held no subject, when an Add_locus left
// no instance (memory ran out) or when an instance count would not fit the
// compact store's 32-bit positions (the caller reports each as exhausted
// memory).
bool Phase_loci(InstanceStore& store, LocusKind kind);

// The closing step after Phase_loci: sorts again, estimates the frequencies
// once more and returns the first instance of each distinct haplotype, largest
// frequency first (equal frequencies in haplotype order).
std::vector<HaplotypeInstance*> Distinct_by_frequency(InstanceStore& store);

// The single steps of the procedure above, for the runs and the tests.
//
// Order invariant: every engine step leaves the prefixRank fields consistent
// with Compare_prefix over alleles 0..P-1 and the haplotype-sorted array equal
// to the stable sort of the subject-ordered array. Instances made by
// New_instance while P = 0 satisfy it; Sort_by_prefix establishes it for any
// contents.

// Copies the subject-ordered references into the haplotype-sorted array,
// sorts them with Compare_prefix (stable: equal haplotypes keep subject
// order) and renumbers prefixRank.
void Sort_by_prefix(InstanceStore& store);

// Extends every assignment by locus P: a heterozygous genotype whose two
// prefixes differ adds the swapped phasing, a missing genotype adds its
// completions, the weights are split by the allele-2 frequency of the locus.
// Then P += 1 and the haplotype-sorted array is rebuilt. Returns the new
// instance count; 0 when nothing could be added (no instance in the store, an
// odd count, P already at L, or an instance shorter than L).
uint64_t Add_locus(InstanceStore& store);
// The same for single haplotypes carried as two identical instances: a
// missing allele adds an allele-2 and an allele-1 completion.
uint64_t Add_locus_haploid(InstanceStore& store);

// M step: each distinct haplotype gets the summed weight of its instances over
// the total weight; below priorThreshold it becomes 0.
void Estimate_freq(InstanceStore& store, double priorThreshold);

// E step: each assignment's weight becomes its posterior probability within
// its subject; logLikelihood receives the sum of ln(subject likelihood).
// With trim set, assignments below threshold are released and the pass run
// again until it releases nothing (a subject left without any keeps its
// first assignment). Returns the new instance count.
uint64_t Update_weights(InstanceStore& store, double threshold, double& logLikelihood, bool trim);

// EM at the current locus until the log-likelihood gains no more than
// kLlhTolerance, or for kMaxEmIterations iterations at most.
EmOutcome Run_EM(InstanceStore& store);

// Appends one loaded assignment: two rows of locusCount allele codes (0..3)
// of the subject with this key, weight 1 each. Returns false, with the store
// unchanged, for a code outside 0..3.
bool Load_assignment(CompactStore& store, uint64_t subjectKey, const int8_t* first,
                     const int8_t* second);
// Loads subjects 1..n of an empty store at once, one assignment of weight 1
// each: rows holds their 2n rows of locusCount codes (0..3), subject i's at
// 2i and 2i + 1, as Load_assignment with keys 1..n would append them. Returns
// false, with the store unchanged, for a code outside 0..3, a row count that
// is not whole subjects, or a store that holds assignments already.
// The caller may give the subjects' kinds (see CompactStore::loadedKind),
// numbered in order of first appearance; the engine then trusts them instead
// of finding them.
bool Load_subjects(CompactStore& store, std::vector<int8_t> rows,
                   std::vector<uint32_t> kinds = {});

// Phase_loci on the compact store, starting with P = 0: the same steps, the
// same arithmetic in the same order, so weights, frequencies and classes are
// those of the instance store bit for bit. Returns false when the store
// holds no assignment, or when an instance count would not fit the store's
// 32-bit positions (the caller reports both as exhausted memory).
bool Phase_compact(CompactStore& store, LocusKind kind);
// Phase_compact of stores that come one after another: next() gives the
// next store (null: none is left), done(store, phased) hands each back, as
// Phase_compact leaves it, as soon as it is phased, which need not be in the
// order they came. Stores that go by kind are phased side by side.
void Phase_compact_stream(const std::function<CompactStore*()>& next,
                          const std::function<void(CompactStore&, bool)>& done, LocusKind kind);

// The closing step on the compact store: estimates the frequencies once more
// (into classFrequency) and returns the first instance of each distinct
// haplotype, largest frequency first (equal frequencies in haplotype order).
std::vector<uint32_t> Distinct_compact(CompactStore& store);

// Instance i's allele code at a locus (0-based), its subject key, and its
// haplotype's frequency.
int8_t Compact_allele(const CompactStore& store, size_t instance, size_t locus);
uint64_t Compact_key(const CompactStore& store, size_t instance);
double Compact_frequency(const CompactStore& store, size_t instance);

// Number of runs of equal haplotypes in the haplotype-sorted array.
uint64_t Count_distinct(const InstanceStore& store);
// The first instance of each such run, in sorted order.
std::vector<HaplotypeInstance*> Collect_distinct(const InstanceStore& store);

}  // namespace qm
