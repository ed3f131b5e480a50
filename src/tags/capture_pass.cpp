#include "tags/capture_pass.h"

#include <algorithm>

#include "tags/capture_refine.h"
#include "tags/capture_search.h"
#include "tags/cross_captures.h"

namespace qm {

namespace {

// The columns joined to a block lie in one stretch around it (the positions
// rise along a chromosome): lo..hi.
std::pair<uint32_t, uint32_t> Reach_of(const NeighbourReach& window, uint32_t first, uint32_t last) {
  if (window.windows.empty()) return {first, last};
  return {std::min(window.windows[first - 1].first, first), std::max(window.windows[last - 1].last, last)};
}

QM_WITH_POPCNT bool Pair_captures(const CaptureRows& rows, uint32_t tag, uint32_t snp, float threshold) {
  return R2_reaches(rows.rowCount, rows.ones[snp - 1], rows.ones[tag - 1],
                    Both_count(rows.column(snp), rows.column(tag)), threshold);
}

// The least estimate of genotype LD that captures at threshold: the float
// threshold less the rounding of a float r square.
double Across_least(float threshold) {
  return static_cast<double>(threshold) * (1.0 - 4.0 / 16777216.0);
}

}  // namespace

double Across_counts_limit(float threshold) { return Across_least(threshold) * (1.0 - 1e-6); }

bool Across_captures_counted(const CaptureRows& rows, const GenotypePlanes* genotypes,
                             std::span<const ColumnDoses> doses, uint32_t tag, uint32_t snp,
                             float threshold) {
  if (genotypes != nullptr && !doses.empty() &&
      Frequencies_rule_out(doses[tag - 1], doses[snp - 1], genotypes->sampleCount,
                           Across_counts_limit(threshold))) {
    return false;
  }
  return Across_captures(rows, genotypes, tag, snp, threshold);
}

bool Across_captures(const CaptureRows& rows, const GenotypePlanes* genotypes, uint32_t tag,
                     uint32_t snp, float threshold) {
  if (genotypes != nullptr) {
    const GenotypeTable table = Genotype_table(*genotypes, tag, snp);
    const double least = Across_least(threshold);
    // The estimate keeps the allele frequencies, so a pair whose largest
    // possible r square falls clearly short (a margin far above rounding)
    // is passed over without it.
    if (Two_locus_r2_bound(table) < least * (1.0 - 1e-6)) return false;
    return Two_locus_r2(table) >= least;
  }
  return Pair_captures(rows, tag, snp, threshold);
}

namespace {

// What the pass keeps of the run while it goes.
struct PassState {
  const CaptureRows& rows;
  const NeighbourReach& window;
  const GenotypePlanes* genotypes;       // genotypes for SNPs of two blocks; null: the rows
  float threshold;
  uint32_t count;                        // working columns
  std::vector<uint32_t> blockOf;         // block of each column (1-based columns)
  std::vector<uint8_t> isTag;            // 1 for a tag column (of any block)
  std::vector<uint8_t> local;            // 1 when the column's own block's tags capture it
  std::vector<std::vector<uint32_t>> tags;  // tags of each block, ascending
  std::vector<uint32_t> outsideCover;    // per column: tags of other blocks that capture it alone
  std::vector<ColumnDoses> doses;        // genotype counts of each column (with genotypes), to pass over pairs
  CrossCaptures* cross = nullptr;        // the SNPs each column captures in other blocks

  // Counts a tag in (delta 1) or out (delta -1) of the SNPs it captures
  // in other blocks: those of its window (which holds the tag) in another
  // block that it captures alone, the list of the cross table.
  void Count_tag(uint32_t tag, int delta) {
    for (const uint32_t s : Cross_of(*cross, tag)) {
      outsideCover[s] = static_cast<uint32_t>(static_cast<int64_t>(outsideCover[s]) + delta);
    }
  }
  // True when a tag of a block other than the column's own and than
  // `besides` (a block number, or none) captures the column.
  bool Captured_outside(uint32_t snp, size_t besides) const {
    uint32_t cover = outsideCover[snp];
    if (besides < tags.size() && besides != blockOf[snp]) {
      for (const uint32_t t : tags[besides]) {
        if (window.near(t, snp) && Across_captures_counted(rows, genotypes, doses, t, snp, threshold)) --cover;
      }
    }
    return cover > 0;
  }
  void Mark(uint32_t column) {
    if (isTag[column]) return;
    isTag[column] = 1;
    Count_tag(column, 1);
  }
  void Set_tags(const RunResult& result, size_t b, std::vector<uint32_t> columns) {
    for (const uint32_t c : tags[b]) {
      if (!std::binary_search(columns.begin(), columns.end(), c)) {
        isTag[c] = 0;
        Count_tag(c, -1);
      }
    }
    tags[b] = std::move(columns);
    for (const uint32_t c : tags[b]) Mark(c);
    const BlockResult& block = result.blocks[b];
    const std::vector<uint8_t> own =
        Captured_in_block(rows, block.firstColumn, block.lastColumn, tags[b], threshold);
    std::copy(own.begin(), own.end(), local.begin() + block.firstColumn);
  }
};

CaptureProblem Problem_of(const BlockResult& block, const CapturePassParams& params) {
  CaptureProblem problem;
  problem.forced = Columns_in(params.forced, block.firstColumn, block.lastColumn);
  for (uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) {
    if (!std::binary_search(params.barred.begin(), params.barred.end(), c)) problem.allowed.push_back(c);
  }
  problem.threshold = params.threshold;
  problem.greedy = params.greedy;
  problem.nodeLimit = params.nodeLimit;
  return problem;
}

}  // namespace

CaptureOutcome Capture_tags(const CaptureRows& rows, const CapturePassParams& params,
                            RunResult& result) {
  const NeighbourReach window{params.windows};
  const uint32_t count = static_cast<uint32_t>(rows.ones.size());
  const size_t blockCount = result.blocks.size();
  PassState state{rows, window, params.genotypes, params.threshold, count, std::vector<uint32_t>(count + 1, 0),
                  std::vector<uint8_t>(count + 1, 0), std::vector<uint8_t>(count + 1, 0),
                  std::vector<std::vector<uint32_t>>(blockCount), std::vector<uint32_t>(count + 1, 0),
                  params.genotypes != nullptr ? Column_doses(*params.genotypes, params.threadCount)
                                              : std::vector<ColumnDoses>{}};
  for (size_t b = 0; b < blockCount; ++b) {
    for (uint32_t c = result.blocks[b].firstColumn; c <= result.blocks[b].lastColumn; ++c) {
      state.blockOf[c] = static_cast<uint32_t>(b);
    }
  }
  // The pairs across blocks are worked out once for the pass, the
  // region-wide look and the shares; the look asks nearly every column's,
  // so they are made on the threads at once when it follows.
  CrossCaptures cross = Start_cross_captures(rows, params.genotypes, params.windows, state.blockOf,
                                             params.threshold, params.threadCount);
  if (params.refine) Make_all_cross(cross, params.threadCount);
  state.cross = &cross;
  // Forced columns are tags from the start, whichever block is searched.
  for (const uint32_t c : params.forced) {
    if (c >= 1 && c <= count) state.Mark(c);
  }
  CaptureOutcome outcome;
  outcome.uncapturable.resize(blockCount);
  std::vector<uint64_t> nodes(blockCount, 0);  // nodes of the search whose tags each block keeps
  const size_t noBlock = blockCount;

  // The pass in position order.
  for (size_t b = 0; b < blockCount; ++b) {
    BlockResult& block = result.blocks[b];
    const auto [lo, hi] = Reach_of(window, block.firstColumn, block.lastColumn);
    CaptureProblem problem = Problem_of(block, params);
    for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) {
      if (!state.Captured_outside(s, noBlock)) problem.targets.push_back({s, true});
    }
    // Among the smallest sets the tie rule prefers the one that captures
    // most SNPs of the blocks after this one that no tag captures yet.
    for (uint32_t s = block.lastColumn + 1; s <= hi && params.genotypes == nullptr; ++s) {
      if (window.near(block.lastColumn, s) && !state.Captured_outside(s, noBlock)) {
        problem.ahead.push_back(s);
      }
    }
    const CaptureAnswer answer = Capture_search(rows, problem);
    nodes[b] = answer.nodes;
    block.greedy = params.greedy || answer.limited;
    outcome.uncapturable[b] = answer.uncapturable;
    state.Set_tags(result, b, answer.tags);
  }

  // The second look, with every other block's tags known.
  for (size_t b = 0; b < blockCount && !params.windows.empty() && params.genotypes == nullptr; ++b) {
    BlockResult& block = result.blocks[b];
    CaptureProblem problem = Problem_of(block, params);
    if (state.tags[b].size() <= problem.forced.size()) continue;
    const auto [lo, hi] = Reach_of(window, block.firstColumn, block.lastColumn);
    for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) {
      if (!state.Captured_outside(s, noBlock)) problem.targets.push_back({s, true});
    }
    // SNPs of other blocks that only this block's tags capture.
    for (uint32_t s = lo; s <= hi; ++s) {
      if (state.blockOf[s] == b || state.local[s]) continue;
      bool mine = false;
      for (const uint32_t t : state.tags[b]) {
        mine = mine || (window.near(t, s) && Pair_captures(rows, t, s, params.threshold));
      }
      if (!mine || state.Captured_outside(s, b)) continue;
      problem.targets.push_back({s, false});
    }
    const CaptureAnswer answer = Capture_search(rows, problem);
    if (answer.tags.size() >= state.tags[b].size()) continue;
    outcome.lookDropped += static_cast<uint32_t>(state.tags[b].size() - answer.tags.size());
    outcome.lookBlocks += 1;
    nodes[b] = answer.nodes;
    block.greedy = params.greedy || answer.limited;
    state.Set_tags(result, b, answer.tags);
  }

  // The look over the whole region, which may let tags of several blocks
  // go at once.
  if (params.refine) {
    const RefineParams refine{params.threshold, window, params.forced, params.barred, params.genotypes,
                              params.threadCount, &cross};
    const RefineOutcome refined = Refine_capture_tags(rows, refine, result, state.tags);
    outcome.refineSaved = refined.saved;
  }

  // The tally counts the search whose tags each block keeps, so that its
  // limited searches are the blocks marked greedy.
  for (size_t b = 0; b < blockCount && !params.greedy; ++b) {
    Tally_search(params.tally, result.blocks[b].firstColumn, result.blocks[b].lastColumn, nodes[b],
                 result.blocks[b].greedy);
  }
  result.tagTotal = 0;
  for (size_t b = 0; b < blockCount; ++b) {
    result.blocks[b].tagColumns = state.tags[b];
    result.tagTotal += static_cast<uint32_t>(state.tags[b].size());
  }
  const std::vector<float> shares =
      Capture_shares(rows, window, params.threshold, result, params.genotypes, &cross);
  for (size_t b = 0; b < blockCount; ++b) result.blocks[b].reached = shares[b];
  return outcome;
}

std::vector<float> Capture_shares(const CaptureRows& rows, const NeighbourReach& window,
                                  float threshold, const RunResult& result,
                                  const GenotypePlanes* genotypes, const CrossCaptures* cross) {
  const uint32_t count = static_cast<uint32_t>(rows.ones.size());
  std::vector<uint8_t> isTag(count + 1, 0);
  std::vector<uint32_t> blockOf(count + 1, 0);
  const std::vector<ColumnDoses> doses =
      genotypes != nullptr && cross == nullptr ? Column_doses(*genotypes, 1) : std::vector<ColumnDoses>{};
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    const BlockResult& block = result.blocks[b];
    for (uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) blockOf[c] = static_cast<uint32_t>(b);
    for (const uint32_t t : block.tagColumns) isTag[t] = 1;
  }
  // With the cross table, the SNPs a tag of another block captures are
  // marked from the tags' lists: s is in tag c's list exactly when c is a
  // tag of another block whose window holds s and that captures s alone,
  // the test made below for every c between the ends of s's block's reach,
  // so marks are kept only for tags within that reach.
  std::vector<uint8_t> markedOutside;
  if (cross != nullptr) {
    markedOutside.assign(count + 1, 0);
    for (const BlockResult& block : result.blocks) {
      for (const uint32_t c : block.tagColumns) {
        for (const uint32_t s : Cross_list(*cross, c)) {
          const BlockResult& home = result.blocks[blockOf[s]];
          if (s < home.firstColumn || s > home.lastColumn) continue;
          const auto [lo, hi] = Reach_of(window, home.firstColumn, home.lastColumn);
          if (lo <= c && c <= hi) markedOutside[s] = 1;
        }
      }
    }
  }
  std::vector<float> shares;
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    const BlockResult& block = result.blocks[b];
    const std::vector<uint8_t> own =
        Captured_in_block(rows, block.firstColumn, block.lastColumn, block.tagColumns, threshold);
    const auto [lo, hi] = Reach_of(window, block.firstColumn, block.lastColumn);
    uint32_t captured = 0;
    for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) {
      bool done = own[s - block.firstColumn] != 0 || (cross != nullptr && markedOutside[s] != 0);
      for (uint32_t c = lo; c <= hi && !done && cross == nullptr; ++c) {
        done = isTag[c] && blockOf[c] != b && window.near(c, s) &&
               Across_captures_counted(rows, genotypes, doses, c, s, threshold);
      }
      captured += done ? 1 : 0;
    }
    const uint32_t size = block.lastColumn - block.firstColumn + 1;
    shares.push_back(static_cast<float>(captured) / static_cast<float>(size));
  }
  return shares;
}

}  // namespace qm
