// A look over the whole region once the capture pass has tagged every
// block: tags that the others make redundant are let go, and one SNP takes
// the place of two or more tags (of one block or of neighbouring ones) when
// every SNP stays captured. Each step is checked under the capture rule
// itself (a SNP of a block is captured by one tag of its block, by one
// haplotype indicator of its block's tags, or by one tag of another block
// within the window), and only where the step can change anything: the
// blocks whose tags change and the windows of the tags that come and go.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "capture/genotype_two_locus.h"
#include "model/run_result.h"
#include "tags/capture_pass.h"
#include "tags/capture_rows.h"

namespace qm {

// What the look is given besides the tags.
struct RefineParams {
  float threshold = 0.8f;                     // r square a SNP must reach
  NeighbourReach reach;                       // the window of every column
  std::span<const uint32_t> forced;           // working columns that stay tags, ascending
  std::span<const uint32_t> barred;           // working columns never chosen, ascending
  const GenotypePlanes* genotypes = nullptr;  // rows phased within blocks only: SNPs of two blocks paired through these
  uint32_t threadCount = 1;                   // threads sharing the pair tables
  const CrossCaptures* cross = nullptr;       // the pairs across blocks already worked out (same windows, blocks, threshold); null: none
};

// What the look did.
struct RefineOutcome {
  uint32_t dropped = 0;   // tags let go because the others capture all they did (in the panel kept)
  uint32_t swapped = 0;   // SNPs that took the place of two or more tags (in the panel kept)
  uint32_t saved = 0;     // tags fewer than given, in all
};

// Refines tags (per block of result, ascending) in place. Every SNP that
// the given tags capture is still captured afterwards, the forced columns
// stay, no barred column (nor one of no block) is added, and the total
// never grows. Sweeps of three kinds of step are repeated: each tag that
// can go without a SNP losing its capture goes (in block and column
// order); then for every SNP that is not a tag, in column order, the SNP
// is added and the tags that can then go are let go in column order, kept
// when at least two go; every other sweep also keeps a one-for-one swap
// that leaves the SNPs captured more often over all (a count that only
// rises, so such swaps cannot cycle). The look ends when a sweep of each
// kind has changed nothing, after kSweepLimit sweeps, or when its work
// budget (own-block captures looked at, a fixed amount a SNP) is spent.
// The same sweeps run from a greedy panel of the whole region (the SNP of
// the largest net gain in captured SNPs, through single tags or its
// block's haplotypes, until every SNP the given tags capture is captured);
// the smaller panel is kept, the given one's on a tie. The two looks run
// side by side on the threads. Always succeeds.
RefineOutcome Refine_capture_tags(const CaptureRows& rows, const RefineParams& params,
                                  const RunResult& result,
                                  std::vector<std::vector<uint32_t>>& tags);

}  // namespace qm
