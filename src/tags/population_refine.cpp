#include "tags/population_refine.h"

#include <algorithm>

#include "base/shared_pieces.h"
#include "capture/capture_kernels.h"
#include "tags/capture_pass.h"
#include "tags/capture_search.h"

namespace qm {

namespace {

// Sweeps of the whole region at most, as the one-population look has it.
constexpr int kSweepLimit = 30;

// The budget of the look, in SNP-tag pairs of own-block captures a SNP of
// a population (as the one-population look counts them).
constexpr uint64_t kWorkPerSnp = 5000;

// A run column's block when it lies in none.
constexpr uint32_t kNoBlock = UINT32_MAX;

// One population as the look keeps it, in the view's columns.
struct Side {
  const PopulationView* view = nullptr;   // the population
  std::vector<ColumnSpan> windows;        // windows[v - 1]: the capture window of view column v
  std::vector<uint32_t> first, last;      // per block: its view columns first..last (first > last: none)
  std::vector<uint32_t> blockOf;          // per view column (1-based): its block
  std::vector<uint64_t> crossStart;       // column v's part of crossList: crossStart[v - 1] .. crossStart[v]
  std::vector<uint32_t> crossList;        // SNPs of other blocks in v's window that v captures alone
  std::vector<uint8_t> own;               // 1 when the column's own block's tags capture it
  std::vector<uint32_t> outside;          // tags of other blocks that capture the column alone
  std::vector<uint8_t> required;          // 1 when the given panel captures the column
  uint64_t offset = 0;                    // the place of view column 1 among the SNPs of all populations, less 1

  std::span<const uint32_t> Cross(uint32_t v) const {
    return std::span<const uint32_t>(crossList).subspan(crossStart[v - 1], crossStart[v] - crossStart[v - 1]);
  }
  bool Captured(uint32_t s) const { return own[s] != 0 || outside[s] != 0; }
};

// The joint panel while the look changes it.
struct JointRefiner {
  std::vector<Side> sides;               // every population
  const RunResult& result;               // the blocks (run columns)
  float threshold = 0.8f;                // r square a SNP must reach
  std::vector<std::vector<uint32_t>> tags;  // run-column tags of each block, ascending
  uint32_t count = 0;                    // run columns
  std::vector<uint32_t> blockOf;         // block of each run column (1-based), kNoBlock for none
  std::vector<uint8_t> isTag;            // 1 for a tag column
  std::vector<uint8_t> fixed;            // 1 for a forced column
  std::vector<uint8_t> allowed;          // 1 for a column that may be added
  uint64_t work = 0;                     // SNP-tag pairs the own-block captures have looked at
  uint64_t budget = 0;                   // work after which no further step is tried
  int64_t redundancy = 0;                // captures of SNPs over all populations, own-block and from other blocks

  bool Spent() const { return work > budget; }

  // The view columns of a run-column set common in side's population.
  static std::vector<uint32_t> View_set(const Side& side, const std::vector<uint32_t>& set) {
    std::vector<uint32_t> mine;
    for (const uint32_t c : set) {
      if (side.view->viewColumn[c - 1] != 0) mine.push_back(side.view->viewColumn[c - 1]);
    }
    return mine;
  }

  // Own-block capture of block b's SNPs in a side under the run-column set.
  std::vector<uint8_t> Own_with(const Side& side, size_t b, const std::vector<uint32_t>& set) {
    if (side.first[b] > side.last[b]) return {};
    const std::vector<uint32_t> mine = View_set(side, set);
    work += static_cast<uint64_t>(side.last[b] - side.first[b] + 1) * (mine.size() + 1);
    return Captured_in_block(side.view->rows, side.first[b], side.last[b], mine, threshold);
  }

  void Set_own(Side& side, size_t b, const std::vector<uint8_t>& ownOfBlock) {
    for (uint32_t s = side.first[b]; s <= side.last[b]; ++s) {
      redundancy += static_cast<int64_t>(ownOfBlock[s - side.first[b]]) - side.own[s];
      side.own[s] = ownOfBlock[s - side.first[b]];
    }
  }

  void Add(uint32_t c) {
    const size_t b = blockOf[c];
    tags[b].insert(std::upper_bound(tags[b].begin(), tags[b].end(), c), c);
    isTag[c] = 1;
    for (Side& side : sides) {
      const uint32_t v = side.view->viewColumn[c - 1];
      if (v == 0) continue;
      Set_own(side, b, Own_with(side, b, tags[b]));
      for (const uint32_t s : side.Cross(v)) ++side.outside[s];
      redundancy += static_cast<int64_t>(side.Cross(v).size());
    }
  }

  // Lets t go; owns holds the own-block capture of t's block without t in
  // every side where t is common (as Can_remove leaves it), or is empty.
  void Remove(uint32_t t, const std::vector<std::vector<uint8_t>>& owns) {
    const size_t b = blockOf[t];
    tags[b].erase(std::find(tags[b].begin(), tags[b].end(), t));
    isTag[t] = 0;
    for (size_t p = 0; p < sides.size(); ++p) {
      Side& side = sides[p];
      const uint32_t v = side.view->viewColumn[t - 1];
      if (v == 0) continue;
      Set_own(side, b, owns.empty() ? Own_with(side, b, tags[b]) : owns[p]);
      for (const uint32_t s : side.Cross(v)) --side.outside[s];
      redundancy -= static_cast<int64_t>(side.Cross(v).size());
    }
  }

  // True when tag t can go with every required SNP of every population
  // still captured; owns gets the own-block captures without t, and with
  // lost the SNPs (places among all populations' SNPs) that would lose
  // their capture are listed there, all of them.
  bool Can_remove(uint32_t t, std::vector<std::vector<uint8_t>>& owns, std::vector<uint64_t>* lost) {
    if (fixed[t]) return false;
    const size_t b = blockOf[t];
    std::vector<uint32_t> set = tags[b];
    set.erase(std::find(set.begin(), set.end(), t));
    owns.assign(sides.size(), {});
    bool can = true;
    for (size_t p = 0; p < sides.size(); ++p) {
      const Side& side = sides[p];
      const uint32_t v = side.view->viewColumn[t - 1];
      if (v == 0) continue;
      owns[p] = Own_with(side, b, set);
      for (uint32_t s = side.first[b]; s <= side.last[b]; ++s) {
        if (!side.required[s] || owns[p][s - side.first[b]] || side.outside[s] != 0) continue;
        can = false;
        if (lost == nullptr) return false;
        lost->push_back(side.offset + s);
      }
      for (const uint32_t s : side.Cross(v)) {
        if (!side.required[s] || side.own[s] || side.outside[s] > 1) continue;
        can = false;
        if (lost == nullptr) return false;
        lost->push_back(side.offset + s);
      }
    }
    return can;
  }

  // Lets go, in the list's order, the tags of it that can go; returns them.
  std::vector<uint32_t> Drop_what_can_go(const std::vector<uint32_t>& list) {
    std::vector<uint32_t> gone;
    std::vector<std::vector<uint8_t>> owns;
    for (const uint32_t t : list) {
      if (!isTag[t] || !Can_remove(t, owns, nullptr)) continue;
      Remove(t, owns);
      gone.push_back(t);
    }
    return gone;
  }

  // True when every required SNP of block b is captured in every population.
  bool Block_captured(size_t b) const {
    for (const Side& side : sides) {
      for (uint32_t s = side.first[b]; s <= side.last[b]; ++s) {
        if (side.required[s] && !side.Captured(s)) return false;
      }
    }
    return true;
  }

  std::vector<uint32_t> All_tags() const {
    std::vector<uint32_t> all;
    for (const auto& set : tags) all.insert(all.end(), set.begin(), set.end());
    return all;
  }

  // One sweep of swaps (see Refine_population_tags): the tags that may go
  // once c is in are those of its block and those whose every lost SNP c
  // captures in its population. Returns the tags saved.
  uint32_t Swap_sweep(bool level, uint32_t& moves) {
    const uint64_t places = sides.empty() ? 0 : sides.back().offset + sides.back().own.size();
    std::vector<std::vector<uint32_t>> lostBy(places);
    std::vector<uint32_t> lostCount(count + 1, 0);
    std::vector<std::vector<uint8_t>> scratch;
    for (const uint32_t t : All_tags()) {
      if (fixed[t]) continue;
      std::vector<uint64_t> lost;
      Can_remove(t, scratch, &lost);
      std::sort(lost.begin(), lost.end());
      lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
      lostCount[t] = static_cast<uint32_t>(lost.size());
      for (const uint64_t g : lost) lostBy[g].push_back(t);
    }
    uint32_t saved = 0;
    std::vector<uint32_t> hits(count + 1, 0);
    std::vector<uint32_t> touched;
    for (uint32_t c = 1; c <= count && !Spent(); ++c) {
      if (isTag[c] || !allowed[c]) continue;
      const size_t b = blockOf[c];
      std::vector<uint32_t> set = tags[b];
      set.insert(std::upper_bound(set.begin(), set.end(), c), c);
      touched.clear();
      const auto hit = [&](uint64_t g) {
        for (const uint32_t t : lostBy[g]) {
          if (hits[t]++ == 0) touched.push_back(t);
        }
      };
      bool common = false;
      for (const Side& side : sides) {
        const uint32_t v = side.view->viewColumn[c - 1];
        if (v == 0) continue;
        common = true;
        for (const uint32_t s : side.Cross(v)) hit(side.offset + s);
        const std::vector<uint8_t> ownOfBlock = Own_with(side, b, set);
        for (uint32_t s = side.first[b]; s <= side.last[b]; ++s) {
          if (ownOfBlock[s - side.first[b]]) hit(side.offset + s);
        }
      }
      std::vector<uint32_t> candidates;
      for (const uint32_t t : touched) {
        if (hits[t] == lostCount[t] && isTag[t] && blockOf[t] != b) candidates.push_back(t);
        hits[t] = 0;
      }
      if (!common) continue;
      for (const uint32_t t : tags[b]) {
        if (!fixed[t]) candidates.push_back(t);
      }
      if (candidates.size() < (level ? 1u : 2u)) continue;
      std::sort(candidates.begin(), candidates.end());
      const int64_t before = redundancy;
      Add(c);
      const std::vector<uint32_t> gone = Drop_what_can_go(candidates);
      // A larger set has finer haplotypes, so c may have cost a SNP of its
      // block the capture it had: the block is checked as it now stands.
      if (gone.size() >= 2 && Block_captured(b)) {
        saved += static_cast<uint32_t>(gone.size() - 1);
        ++moves;
        continue;
      }
      if (level && gone.size() == 1 && Block_captured(b) && redundancy > before) {
        ++moves;
        continue;
      }
      for (const uint32_t t : gone) Add(t);
      Remove(c, {});
    }
    return saved;
  }
};

// The pairs across blocks of one side, for the view columns that are or
// may become tags.
void Make_cross(Side& side, const JointRefiner& refiner, float threshold) {
  const PopulationView& view = *side.view;
  const uint32_t columns = static_cast<uint32_t>(view.runColumn.size());
  side.crossStart.assign(columns + 1, 0);
  for (uint32_t v = 1; v <= columns; ++v) {
    const uint32_t c = view.runColumn[v - 1];
    side.crossStart[v] = side.crossStart[v - 1];
    if (side.windows.empty() || side.blockOf[v] == kNoBlock ||
        !(refiner.allowed[c] || refiner.fixed[c] || refiner.isTag[c])) {
      continue;
    }
    for (uint32_t s = side.windows[v - 1].first; s <= side.windows[v - 1].last; ++s) {
      if (side.blockOf[s] == side.blockOf[v] ||
          !Across_captures(view.rows, nullptr, v, s, threshold)) {
        continue;
      }
      side.crossList.push_back(s);
      ++side.crossStart[v];
    }
  }
}

}  // namespace

uint32_t Refine_population_tags(const std::vector<PopulationView>& views,
                                const PopulationRefineParams& params, RunResult& result) {
  if (views.empty() || result.blocks.empty()) return 0;
  uint32_t columns = 0;
  for (const BlockResult& block : result.blocks) columns = std::max(columns, block.lastColumn);
  for (const PopulationView& view : views) columns = std::max(columns, static_cast<uint32_t>(view.viewColumn.size()));
  JointRefiner refiner{{}, result, params.threshold, {}, columns, {}, {}, {}, {}};
  refiner.blockOf.assign(columns + 1, kNoBlock);
  refiner.allowed.assign(columns + 1, 0);
  refiner.isTag.assign(columns + 1, 0);
  refiner.fixed.assign(columns + 1, 0);
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    const BlockResult& block = result.blocks[b];
    for (uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) {
      refiner.blockOf[c] = static_cast<uint32_t>(b);
      refiner.allowed[c] = 1;
    }
    refiner.tags.push_back(block.tagColumns);
    std::sort(refiner.tags.back().begin(), refiner.tags.back().end());
    for (const uint32_t t : block.tagColumns) refiner.isTag[t] = 1;
  }
  for (const uint32_t c : params.forced) {
    if (c >= 1 && c <= columns) refiner.fixed[c] = 1;
  }
  for (const uint32_t c : params.barred) {
    if (c >= 1 && c <= columns) refiner.allowed[c] = 0;
  }
  // A column common in no population changes no capture: never added.
  for (uint32_t c = 1; c <= columns; ++c) {
    bool common = false;
    for (const PopulationView& view : views) common = common || (c <= view.viewColumn.size() && view.viewColumn[c - 1] != 0);
    if (!common) refiner.allowed[c] = 0;
  }
  // Every side: its blocks in view columns, windows and pairs across
  // blocks, one population a piece (each piece writes its own side only).
  refiner.sides.resize(views.size());
  uint64_t offset = 0;
  for (size_t p = 0; p < views.size(); ++p) {
    Side& side = refiner.sides[p];
    side.view = &views[p];
    side.offset = offset;
    offset += views[p].runColumn.size() + 1;
  }
  Share_pieces(views.size(), params.threadCount, [&](size_t p) {
    Side& side = refiner.sides[p];
    const PopulationView& view = *side.view;
    const uint32_t own = static_cast<uint32_t>(view.runColumn.size());
    side.windows = Capture_windows(view.snps, CaptureWindow{params.captureKb, Positions_known(view.snps)});
    side.blockOf.assign(own + 1, kNoBlock);
    side.first.assign(result.blocks.size(), 1);
    side.last.assign(result.blocks.size(), 0);
    for (uint32_t v = 1; v <= own; ++v) {
      const uint32_t b = refiner.blockOf[view.runColumn[v - 1]];
      side.blockOf[v] = b;
      if (b == kNoBlock) continue;
      if (side.first[b] > side.last[b]) side.first[b] = v;
      side.last[b] = v;
    }
    Make_cross(side, refiner, params.threshold);
  });
  // The panel as given: own-block captures, captures from other blocks,
  // and the SNPs captured, which must stay so.
  uint64_t snps = 0;
  for (Side& side : refiner.sides) {
    const uint32_t own = static_cast<uint32_t>(side.view->runColumn.size());
    snps += own;
    side.own.assign(own + 1, 0);
    side.outside.assign(own + 1, 0);
    for (size_t b = 0; b < result.blocks.size(); ++b) {
      if (side.first[b] > side.last[b]) continue;
      refiner.Set_own(side, b, refiner.Own_with(side, b, refiner.tags[b]));
      for (const uint32_t t : refiner.tags[b]) {
        const uint32_t v = side.view->viewColumn[t - 1];
        if (v == 0) continue;
        for (const uint32_t s : side.Cross(v)) ++side.outside[s];
        refiner.redundancy += static_cast<int64_t>(side.Cross(v).size());
      }
    }
    side.required.assign(own + 1, 0);
    for (uint32_t s = 1; s <= own; ++s) side.required[s] = side.Captured(s) ? 1 : 0;
  }
  refiner.work = 0;
  refiner.budget = kWorkPerSnp * snps;
  const uint32_t before = static_cast<uint32_t>(refiner.All_tags().size());
  int quiet = 0;
  for (int sweep = 0; sweep < kSweepLimit && quiet < 2 && !refiner.Spent(); ++sweep) {
    const uint32_t dropped = static_cast<uint32_t>(refiner.Drop_what_can_go(refiner.All_tags()).size());
    uint32_t moves = 0;
    refiner.Swap_sweep(sweep % 2 == 1, moves);
    quiet = dropped + moves == 0 ? quiet + 1 : 0;
  }
  const uint32_t after = static_cast<uint32_t>(refiner.All_tags().size());
  if (after >= before) return 0;
  result.tagTotal = 0;
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    result.blocks[b].tagColumns = refiner.tags[b];
    result.tagTotal += static_cast<uint32_t>(refiner.tags[b].size());
  }
  return before - after;
}

}  // namespace qm
