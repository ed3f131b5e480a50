// The capture criterion over a whole run: the blocks are tagged one after
// another in position order, each block's search exact given the tags of
// the blocks before it, a SNP captured by one tag of another block within
// the capture window needing nothing of its own block; then a second look
// lets a block give up tags once the blocks after it are tagged, and a look
// over the whole region changes the tags of several blocks at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/run_result.h"
#include "capture/capture_kernels.h"
#include "capture/genotype_frequency_bound.h"
#include "capture/genotype_two_locus.h"
#include "tags/capture_rows.h"
#include "tags/tag_params.h"

namespace qm {

struct CrossCaptures;

// How the pass runs.
struct CapturePassParams {
  float threshold = 0.8f;              // r square a SNP must reach
  bool greedy = false;                 // greedy searches only
  uint64_t nodeLimit = 0;              // nodes of one exact search before greedy finishes it; 0 no limit
  std::vector<ColumnSpan> windows;     // windows[c - 1]: the columns a tag at c may capture in other blocks; empty: none
  std::vector<uint32_t> forced;        // working columns that are tags, ascending
  std::vector<uint32_t> barred;        // working columns never chosen, ascending
  SearchTally* tally = nullptr;        // where the exact searches are counted; null: nowhere
  const GenotypePlanes* genotypes = nullptr;  // rows phased within blocks only: SNPs of two blocks are paired through these genotypes
  bool refine = true;                  // the region-wide look after the pass (Refine_capture_tags)
  uint32_t threadCount = 1;            // threads sharing the region-wide look's pair tables
};

// What the pass says beside the tags.
struct CaptureOutcome {
  std::vector<std::vector<uint32_t>> uncapturable;  // per block: SNPs no allowed tag set captures
  uint32_t lookDropped = 0;            // tags the second look let go
  uint32_t lookBlocks = 0;             // blocks whose tags the second look changed
  uint32_t refineSaved = 0;            // tags the region-wide look saved
};

// The columns that a tag captures beyond its block: those of its window
// (Capture_windows: its chromosome, within --capture-kb), none without
// windows.
struct NeighbourReach {
  std::span<const ColumnSpan> windows;  // windows[c - 1]: the window of column c
  bool near(uint32_t a, uint32_t b) const {
    return !windows.empty() && windows[a - 1].first <= b && b <= windows[a - 1].last;
  }
};

// True when tag captures snp, a SNP of another block, alone: through the
// genotypes' two-locus estimate when genotypes is given (rows phased within
// blocks only), else through the rows.
bool Across_captures(const CaptureRows& rows, const GenotypePlanes* genotypes, uint32_t tag,
                     uint32_t snp, float threshold);

// Across_captures, the same answer, with the genotype counts of every
// column (Column_doses of genotypes, entry c - 1 for column c) to pass over
// without its table a pair whose frequencies alone rule the threshold out.
bool Across_captures_counted(const CaptureRows& rows, const GenotypePlanes* genotypes,
                             std::span<const ColumnDoses> doses, uint32_t tag, uint32_t snp,
                             float threshold);

// The limit at which Across_captures_counted tests the columns' counts
// (Frequencies_rule_out) for threshold.
double Across_counts_limit(float threshold);

// Tags every block of result (its column ranges, in position order): the
// tag columns (ascending), the greedy mark, the tag total, and each block's
// value, the share of its SNPs captured. The second look visits the blocks
// in order once the pass is over: with the tags of every other block fixed,
// SNPs of the block captured by them need nothing, and SNPs of other blocks
// that only this block's tags capture must stay captured by one of its
// tags; the block's search runs again under that rule and its new tags are
// kept when they are fewer. So every block's tags stay the smallest set
// (exact search) given the tags around it. With genotypes (rows phased
// within blocks only) SNPs of two blocks are paired through the two-locus
// estimate of the genotypes; the search itself sees only its block's rows,
// so the tie rule's look at the next blocks and the second look, which pair
// across blocks inside the search, are left out. With refine the look over
// the whole region (Refine_capture_tags) follows, which pairs SNPs of two
// blocks as the pass does and may leave a block's tags other than its
// search's smallest set, the panel as a whole smaller.
CaptureOutcome Capture_tags(const CaptureRows& rows, const CapturePassParams& params,
                            RunResult& result);

// Per block of result: the share of its SNPs that its tags (one tag or one
// haplotype indicator) or one tag of another block within the window
// capture, 1 for a block with nothing to capture.
// With cross (the pairs across blocks, made or not for any column, over
// the same windows, blocks and threshold) its lists stand for the pairs.
std::vector<float> Capture_shares(const CaptureRows& rows, const NeighbourReach& reach,
                                  float threshold, const RunResult& result,
                                  const GenotypePlanes* genotypes = nullptr,
                                  const CrossCaptures* cross = nullptr);

}  // namespace qm
