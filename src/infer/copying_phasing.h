// Phasing by haplotype copying: a start from partition-ligation, then a few
// rounds in which every sample's two haplotypes are phased again as mosaics
// of the other samples' current haplotypes (copying_hmm), the conditioning
// haplotypes chosen by prefix sorting (pbwt_conditioning). A round reads only
// the previous round's haplotypes, so the samples of a round are phased in
// any order on any number of threads with the same result.
#pragma once

#include <cstdint>
#include <span>

#include "infer/ligation_phasing.h"
#include "infer/pbwt_conditioning.h"
#include "model/allele_matrix.h"

namespace qm {

// Effective population size of the model: the chance of a jump between
// neighbouring sites d Morgans apart is 1 - exp(-4 Ne d / H) over H
// haplotypes. 20,000 sits between what the bundled trios (fewer switches
// with 1,000 to 20,000) and simulated mosaics (with 20,000 to 1,000,000)
// phase best with.
inline constexpr double kCopyingEffectiveSize = 20000.0;
// Chance that a copied allele differs from the state's (new mutations,
// genotype errors, states that are near but not exact matches); 0.005 to
// 0.01 phased the trios best, 0.0001 a third worse.
inline constexpr float kCopyingMismatch = 0.005f;
// Rounds after the start; they alternate forward and backward sweeps. With
// the vote over the last rounds (below), 40 phased the simulated mosaics of
// 500 and 2,000 samples with 0.0067 and 0.0060 switches a site, against
// 0.0079 and 0.0071 for 14 rounds without it (20 rounds: 0.0069, 0.0063),
// and the trios with 0.0093 against 0.0103.
inline constexpr uint32_t kCopyingRounds = 40;

// Of the rounds, the first ones draw every arrangement by its likelihood
// rather than take the most likely one (see Sweep_sample), so that the
// phase can leave the start's errors that no single change mends.
inline constexpr uint32_t kCopyingDrawnRounds = 8;

// The last rounds draw their arrangements too, and the final phase of the
// heterozygous sites is the one their chances favour (see phase_votes):
// every round after the first 8 votes. The error falls with the rounds
// voted (on the 500 mosaics 7 of 14: 0.0073; 16 of 20: 0.0069; 32 of 40:
// 0.0067); one drawn round alone, unvoted, phased the trios a fifth worse
// than the most likely choices.
inline constexpr uint32_t kCopyingVotedRounds = 32;

// The ligation of the start takes stretches of at most this many genotypes
// (samples x SNPs; ligation holds a few hundred bytes a genotype) and at
// least kStartMinSnps SNPs each.
inline constexpr uint64_t kStartGenotypes = 4000000;
inline constexpr uint32_t kStartMinSnps = 200;

struct CopyingSettings {
  uint32_t rounds = kCopyingRounds;                 // rounds of copying after the start
  uint32_t drawnRounds = kCopyingDrawnRounds;       // of them, the first that draw arrangements
  uint32_t votedRounds = kCopyingVotedRounds;       // of them, the last that draw and vote (phase_votes)
  ConditioningSettings conditioning;                // how the states are chosen
  double effectiveSize = kCopyingEffectiveSize;     // Ne of the jump chance
  float mismatch = kCopyingMismatch;                // chance of a differing allele
  uint32_t threads = 1;                             // threads sharing the samples of a round
  uint64_t startGenotypes = kStartGenotypes;        // genotypes per ligated stretch of the start
};

// Runs the rounds: genotypes holds rows 2s and 2s+1, sample s's unordered
// alleles (codes 0 missing, 1, 2; a genotype with one allele missing counts
// as missing); haplotypes (the same shape, codes 1/2) the starting phase,
// replaced by the phase of the last round, every missing allele filled from
// the haplotypes copied there. morgans[j] is the genetic position of column
// j + 1 (non-decreasing within a chromosome; a decrease, as at a change of
// chromosome, counts as a free jump). Rows after the samples' (fixedRows of
// them, at the end of haplotypes, not of genotypes) are kept as they are and
// condition the others.
void Copying_rounds(const AlleleMatrix& genotypes, std::span<const double> morgans,
                    const CopyingSettings& settings, AlleleMatrix& haplotypes);

// Phases genotypes as above, from a start by Phase_by_ligation over
// stretches of at most settings.startGenotypes genotypes (at least
// kStartMinSnps SNPs each; the stretches ligated side by side on the
// threads, their joins left to the rounds). The result's
// list holds the distinct phased rows by their share (at least
// kDefaultFrequencyFloor), segmentLength and levelCount are the start's, and
// segmentCount the rounds run. Returns ok with result filled, or the
// start's bad input / out of memory with result untouched.
Status Phase_by_copying(const AlleleMatrix& genotypes, std::span<const double> morgans,
                        const CopyingSettings& settings, PhasingResult& result);

// The last step of a phasing by copying, once the rounds have changed
// phased.haplotypes: the list of distinct phased rows made again from them
// (at least kDefaultFrequencyFloor), segmentCount set to the rounds run, and
// phased moved into result. Returns ok.
Status Finish_copied_phasing(const CopyingSettings& settings, PhasingResult& phased,
                             PhasingResult& result);

}  // namespace qm
