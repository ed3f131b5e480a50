// The bounds of |D'| that --blocks plink reads from a SNP pair, found from a
// few points of the likelihood grid where those decide them, in place of all
// 101. Most pairs of a window are far from strong LD: their upper bound is
// shown to be below 0.90 by a bound on the likelihood's tail, and no rule
// reads more of such a pair. A pair near |D'| = 1 has a sharp peak whose
// bounds the points near the top give.
#pragma once

#include <array>

#include "blocks/plink_blocks.h"

namespace qm {

// The upper bound that a pair shown to be below 0.90 is given (its lower
// bound is then 0): under the rule such a pair is historical recombination
// whatever its exact bounds, and nothing reads its lower bound.
constexpr uint32_t kPlinkScanRecombinationUpper = 89;

// A pair whose class the points near the top show is given the least
// bounds of its class, which answer every question the rule asks as its
// own bounds do: an upper bound of 0.98 with a lower one of 0, 0.51, 0.70,
// 0.71 or 0.81 (the highest of those it reaches); for an upper bound in
// 0.90..0.97, kPlinkScanMiddleBounds; below 0.90, 0 and
// kPlinkScanRecombinationUpper.
constexpr PlinkPairBounds kPlinkScanMiddleBounds{0, 90};

// The bounds Plink_pair_bounds gives the counts and frequencies f, read
// from a few points of the grid where they decide them:
// - a pair whose maximum-likelihood |D'| is below 0.89 and whose summed mass
//   from 0.89 up a tail bound shows certainly below 5% of the whole (with a
//   factor of 2 to spare) gets lower 0 and upper 89 (historical
//   recombination, its exact bounds unread);
// - a pair whose |D'| is 0.89 or more (or 0.60 or more and not shown below
//   0.90 above) gets the least bounds of its class when the grid's points
//   from near its |D'| up show the class, else its exact bounds from the
//   grid's points near the top, when the mass below them is bounded too
//   small to move either bound.
// Any pair the few points cannot decide is read on the whole grid.
PlinkPairBounds Plink_pair_bounds_early(const PairHaplotypeCounts& counts,
                                        const std::array<double, 4>& f);

// The same for a 3x3 genotype table (index 3a + b) with its frequencies from
// Two_locus_mle, and for four known haplotype counts.
PlinkPairBounds Plink_genotype_bounds_early(const std::array<uint32_t, 9>& genotypes);
PlinkPairBounds Plink_haplotype_bounds_early(const std::array<double, 4>& haplotypes);

}  // namespace qm
