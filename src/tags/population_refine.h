// A look over the whole region for a joint panel of several populations,
// once every block has its joint tags under the capture criterion: tags
// that the others make redundant are let go, and one SNP takes the place
// of two or more tags (of one block or of neighbouring ones), but only
// when in every population each SNP common there that the panel captured
// stays captured, judged on that population's own rows: by one tag of its
// block, by one haplotype indicator of its block's tags, or by one tag of
// another block within the capture window.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/run_result.h"
#include "tags/population_scores.h"

namespace qm {

// What the joint look is given besides the panel.
struct PopulationRefineParams {
  float threshold = 0.8f;              // r square a SNP must reach
  uint32_t captureKb = 250;            // the capture window (--capture-kb), as Capture_windows takes it
  std::span<const uint32_t> forced;    // run columns that stay tags, ascending
  std::span<const uint32_t> barred;    // run columns never added, ascending
  uint32_t threadCount = 1;            // threads sharing the pair tables (one population a piece)
};

// Refines the tags (run columns, ascending within each block) of every
// block of result in place, and its tag total. Every SNP common in a
// population that the given panel captures there is still captured there
// afterwards, the forced columns stay, no barred column (nor one of no
// block) is added, and the total never grows. Sweeps of drops (each tag in
// block and column order goes when it can) and of swaps (each SNP that is
// not a tag, in column order, is added and the tags that can then go are
// let go in column order, kept when at least two go) take turns; every
// other sweep also keeps a one-for-one swap that leaves the SNPs captured
// more often over all populations (a count that only rises, so such swaps
// cannot cycle). The look ends when a sweep of each kind has changed
// nothing, after a fixed number of sweeps, or when its work budget is
// spent. The same answer for any thread count. Returns the tags saved;
// always succeeds.
uint32_t Refine_population_tags(const std::vector<PopulationView>& views,
                                const PopulationRefineParams& params, RunResult& result);

}  // namespace qm
