// Phasing of whole regions: by partition and ligation (short segments phased
// by the EM engine, neighbours joined by EM over the products of their likely
// haplotypes, level by level), or by the engine's single pass over all loci.
// Both give the same kind of result: two haplotypes per subject and a list of
// haplotype frequencies.
#pragma once

#include <cstdint>
#include <vector>

#include "base/status.h"
#include "model/allele_matrix.h"

namespace qm {

// Loci per segment. Ten loci keep a segment's candidate phasings few (at most
// 2^9 per subject before the engine's culling) while the haplotypes of a
// segment are still shared by many subjects, which is what EM needs to weigh
// them; see ligation_phasing.cpp for the measurements behind the choice.
inline constexpr uint32_t kDefaultSegmentLength = 10;
// Candidate phasings a subject keeps on each side of a join, the most likely
// first; phasings below kLigationTrim are dropped before that (the most
// likely one is always kept). More (8) changed nothing measurable and
// doubled the memory, 1 was worse (README, "Phasing of long regions").
inline constexpr uint32_t kDefaultKeptPhasings = 4;
// The engine's own culling threshold (kPosteriorTrim): a join weighs the
// phasings a segment's engine run would itself have kept.
inline constexpr double kLigationTrim = 0.001;
// After the last join every gap between neighbouring loci is weighed again
// against the other subjects' chosen haplotypes, over windows of 3, 6 and 12
// loci on each side (half, once and twice this length); a subject's
// haplotypes switch there when the other way is carried more often. Lengths
// 4 to 10 were within 0.1 point of each other, a second pass over the gaps
// gained nothing on the bundled genotypes.
inline constexpr uint32_t kDefaultRefineWindow = 6;
// Longer refinement windows count as this one (its longest stretch, 32 loci
// on each side, is held in half a 64-bit word).
inline constexpr uint32_t kMaxRefineWindow = 16;
// Haplotypes of smaller frequency are counted, not listed.
inline constexpr double kDefaultFrequencyFloor = 0.001;

struct LigationSettings {
  uint32_t segmentLength = kDefaultSegmentLength;  // loci per segment (at least 1)
  uint32_t keptPhasings = kDefaultKeptPhasings;    // candidate phasings per subject and side
  double frequencyFloor = kDefaultFrequencyFloor;  // smallest listed haplotype frequency
  uint32_t context = 0;     // loci on either side that the engine also sees for a segment
  uint32_t joinWindow = 0;  // loci on each side of a join weighed first; 0: one segment
  uint32_t refineWindow = kDefaultRefineWindow;  // see kDefaultRefineWindow; 0: no refinement
  uint32_t threadCount = 1;  // threads phasing the segments, and joining the pairs of a level, side by side
};

struct PhasingResult {
  AlleleMatrix haplotypes;          // rows 2k and 2k+1: subject k's two haplotypes, codes 1/2
  AlleleMatrix listedHaplotypes;    // one row per listed haplotype, largest frequency first
  std::vector<double> frequencies;  // frequency of each listed haplotype, in row order
  uint64_t droppedCount = 0;        // haplotypes below the frequency floor, not listed
  uint32_t segmentLength = 0;       // loci per segment; the locus count for the single pass
  uint32_t segmentCount = 0;        // segments phased by the engine (1 for the single pass)
  uint32_t levelCount = 0;          // ligation levels run
};

// Phases the genotypes (rows 2k and 2k+1: subject k's two unphased alleles,
// codes 0 missing, 1, 2; a genotype with one missing allele counts as
// missing) by partition and ligation, then re-weighs every gap between
// neighbouring loci (settings.refineWindow). The listed haplotypes and their
// frequencies are those of the last join, before that re-weighing.
// Deterministic: the same matrix and settings give the same result, for any
// thread count (segments and joins are independent of each other). Returns ok
// with result filled, or bad input (no subject or no locus) or out of memory
// with result untouched.
Status Phase_by_ligation(const AlleleMatrix& genotypes, const LigationSettings& settings,
                         PhasingResult& result);

// The same result from the engine's single pass over all loci: each subject
// gets its assignment of largest weight (the first of equal ones), the list
// holds the engine's distinct haplotypes by frequency.
Status Phase_whole(const AlleleMatrix& genotypes, double frequencyFloor,
                   PhasingResult& result);

}  // namespace qm
