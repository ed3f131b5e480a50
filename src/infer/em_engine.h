// The EM haplotype engine: per-subject candidate phasings (assignments) of
// haplotype instances, extended one locus at a time, with EM to convergence
// after every locus and periodic culling of improbable assignments, on the
// compact store.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "infer/compact_steps.h"
#include "infer/engine_data.h"

namespace qm {

// Capacity from a memory budget in MB: ((M - 0.5) * 1e6 - L * bytesPerLocus) / 44,
// truncated toward zero (0 when negative).
uint64_t Capacity_estimate(double budgetMb, int32_t locusCount, double bytesPerLocus);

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

// Phases loci P..L-1 of a loaded store, starting with P = 0: for each, the
// locus step (the store grows when it needs more slots than planned), EM to
// convergence and a culling pass once 4, 9, 14, ... loci are phased (an E
// step otherwise). Returns false when the store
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

// The single steps of the procedure above, for the tests. Begin_loci makes
// a loaded store ready for them (one class, subject bounds); false when it
// was phased already.
bool Begin_loci(CompactStore& store);
// The locus step: extends every assignment by locus P (a heterozygous
// genotype whose two prefixes differ adds the swapped phasing, a missing
// genotype adds its completions, a missing allele of a single haplotype its
// two completions, the weights split by the allele-2 frequency of the
// locus), then P += 1 and the classes and haplotype order are made anew.
// Returns the new instance count; 0 when nothing could be added (no
// instance, P already at L, a count beyond 32-bit positions).
uint64_t Add_locus_compact(CompactStore& store, LocusKind kind);
// M step: each class gets the summed weight of its instances over the total
// weight (both sums in haplotype order); below priorThreshold it becomes 0.
void Estimate_compact(CompactStore& store, double priorThreshold);
// E step: each assignment's weight becomes its posterior probability within
// its subject; the result's logLikelihood is the sum of ln(subject
// likelihood). With trim set, a subject without an assignment at or above
// the threshold gets the survival bonus on its first one; in a repeated pass
// a subject whose likelihood is 0 keeps its first assignment with weight 1.
PassResult Update_compact(CompactStore& store, double threshold, bool trim, bool repeated,
                          bool spread = true);
// EM at the current locus until the log-likelihood gains no more than
// kLlhTolerance, or for kMaxEmIterations iterations at most.
EmOutcome Run_EM_compact(CompactStore& store);
// Trimming E-step passes, releasing the assignments below threshold, until a
// pass releases nothing. Returns the last pass's result.
PassResult Trim_compact(CompactStore& store, double threshold);

}  // namespace qm
