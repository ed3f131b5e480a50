// The EM engine's constants and plain data, which every part of the engine
// shares: the instance engine and the compact store (em_engine), the steps
// both ways of phasing the compact store take (compact_steps) and the
// phasing by kind (kind_phasing).
#pragma once

#include <cstdint>
#include <vector>

#include "base/log_memo.h"

namespace qm {

// Engine constants; none is read from the user. The prompting face prints
// the trim, the cull interval, the iteration cap and the tolerance before
// its runs, and its results (kept byte for byte) depend on all of them, so
// their values stay; the lines above each say why they are sound.
//
// The posteriors of a subject's assignments sum to 1, so at most 1,000 of
// them can reach 0.001: a culling pass leaves any subject at most 1,000
// candidates, and each one dropped carried less than a thousandth of its
// subject's weight into the frequencies.
inline constexpr double kPosteriorTrim = 0.001;     // assignments below this posterior are culled
inline constexpr double kPriorTrim = 0.0;           // frequencies below this are set to 0
// Culling once 4, 9, 14, ... loci are phased: between two passes a
// subject's candidates grow at most 2^5-fold by its heterozygous loci (each
// at most doubles them), and blocks of at most 3 SNPs, most blocks (134 of
// the 189 of the bundled CEU genotypes), keep every candidate.
inline constexpr int32_t kCullInterval = 5;         // loci between culling passes
// EM climbs monotonically, so the cap only ends a locus whose likelihood
// still creeps up by more than the tolerance: on the bundled CEU genotypes
// most loci stop after 5 to 9 iterations, the slowest of the blocks-first
// run after 93 and of the one pass after 88; 4 of the 603 loci of the
// ligation's segments reach the cap.
inline constexpr int32_t kMaxEmIterations = 100;    // EM iterations per locus at most
// An absolute change of the summed natural-log likelihood of all subjects,
// so the stop is stricter per subject in larger samples.
inline constexpr double kLlhTolerance = 0.0001;     // log-likelihood change that ends EM
// The capacity estimate plans the store, it does not limit it (a locus that
// needs more slots grows the store); 0.5 MB of the budget stands for what
// the run holds besides the instances, and the estimate is printed by the
// prompting face ("Maximum haplotype instances"), so the figure stays.
inline constexpr double kMemoryReserveMb = 0.5;     // kept out of the memory budget
inline constexpr double kBytesPerSlot = 44.0;       // capacity estimate: bytes per instance slot
inline constexpr double kUntypedAllele2 = 0.5;      // allele-2 frequency of an untyped locus
inline constexpr double kSurvivalBonus = 1e14;      // keeps a subject's first assignment alive

// How a locus extends the assignments.
enum class LocusKind {
  kGenotype,  // genotype pairs (Add_locus)
  kHaploid,   // single haplotypes with missing alleles (Add_locus_haploid)
};

// How one EM run to convergence ended.
struct EmOutcome {
  int32_t iterations = 0;      // EM iterations run
  double logLikelihood = 0.0;  // log-likelihood of the last iteration
};

// The engine's state without an object per instance. Every instance of the
// store descends from a loaded assignment: its alleles from the phased count
// on are still those of the loaded row it came from, and its phased prefix is
// shared with every instance of its prefix class. So the store holds the
// loaded rows once, a table of class prefixes (two bits an allele) and, per
// instance, only its class and weight.
struct CompactStore {
  int32_t locusCount = 0;                // L: loci of the store
  int32_t phasedCount = 0;               // P: loci 0..P-1 of every instance are phased
  uint64_t capacity = 0;                 // slots planned; grows when a locus needs more
  std::vector<int8_t> rows;              // allele codes of the loaded rows, L per row
  std::vector<uint64_t> rowKey;          // subject key of each loaded row
  std::vector<uint32_t> loadedSubject;   // subject number of each loaded assignment
  std::vector<uint32_t> origin;          // per assignment: the loaded assignment it descends from
  std::vector<uint32_t> prefixClass;     // per instance: class of its prefix (the prefixRank)
  std::vector<double> weight;            // per instance: posterior of its assignment
  std::vector<double> classFrequency;    // per class: estimated frequency of its haplotype
  std::vector<std::vector<uint64_t>> classBlocks;  // per class: alleles 0..P-1, 2 bits each,
                                         // classWords words a class, in blocks of 2^16 words
                                         // so that the table grows without a second copy
  size_t classWords = 0;                 // words of the class table per class
  std::vector<uint32_t> sorted;          // instances in haplotype order (stable by class); after
                                         // phasing by kind, made by Distinct_compact
  std::vector<uint32_t> runStart;        // sorted position where each class begins, then the count
  std::vector<uint32_t> subjectStart;    // first instance of each subject, then the count
  std::vector<double> loadedWeight;      // weight of each loaded row as loaded
  std::vector<uint32_t> loadedKind;      // per loaded subject: its kind (equal rows and weights)
  uint32_t kindCount = 0;                // kinds among the loaded subjects
  bool kindsGiven = false;               // loadedKind came with the rows (Load_subjects)
  bool kindsSuffice = false;             // the caller reads a store phased by kind through the
                                         // kinds' results below: the per-subject arrays are
                                         // then left unwritten
  bool phasedByKind = false;             // the kinds' results below hold the phasing
  std::vector<uint32_t> kindBounds;      //   per kind: its first instance, then the count
  std::vector<uint32_t> kindClass;       //   per kind instance: its class
  std::vector<double> kindWeight;        //   per kind instance: its weight
  std::vector<uint32_t> subjectRep;      // per subject of subjectStart: the subject worked out for it
  std::vector<uint32_t> instanceSource;  // per instance: the instance whose weight it shares
  std::vector<uint32_t> sortedSource;    // instanceSource of the instances in haplotype order
  std::vector<double> subjectTerm;       // scratch of the E step: log-likelihood term per subject
  std::vector<uint8_t> subjectCounted;   //   whether the term was counted
  std::vector<double> runWeight;         // scratch of the M step: summed weight per run
  Log_memo logMemo;                      // logs of the subjects' likelihoods seen so far
};

}  // namespace qm
