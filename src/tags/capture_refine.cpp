#include "tags/capture_refine.h"

#include <algorithm>
#include <queue>
#include <unordered_map>

#include "base/shared_pieces.h"
#include "tags/capture_search.h"
#include "tags/cross_captures.h"

namespace qm {

namespace {

// Sweeps of the whole region at most. A sweep that changes nothing ends the
// look; on the bundled and simulated data it ends after 3 to 12 sweeps, and
// the limit only bounds the run time of a region that keeps making level
// moves.
constexpr int kSweepLimit = 30;

// The budget of a panel's look, in SNP-tag pairs a SNP (see its use).
constexpr uint64_t kWorkPerSnp = 5000;

// A block and a tag set of it, the key of a remembered own-block capture.
struct OwnKey {
  size_t block = 0;             // the block's index
  std::vector<uint32_t> set;    // its tags, ascending
  bool operator==(const OwnKey&) const = default;
};
struct OwnKeyHash {
  size_t operator()(const OwnKey& key) const {
    uint64_t h = (key.block + 1) * 0x9E3779B97F4A7C15ull;
    for (const uint32_t c : key.set) h = (h ^ c) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// The bytes of remembered own-block captures a look keeps at most.
constexpr size_t kOwnMemoryBytes = size_t{64} << 20;

// The panel as the look keeps it while it changes.
struct Refiner {
  const CaptureRows& rows;
  const RefineParams& params;
  const RunResult& result;
  std::vector<std::vector<uint32_t>> tags;  // tags of each block, ascending
  uint32_t count = 0;                 // working columns
  std::vector<uint32_t> blockOf;      // block of each column (1-based columns)
  std::vector<uint64_t> crossStart;   // column c's part of crossList: crossStart[c - 1] .. crossStart[c]
  std::vector<uint32_t> crossList;    // SNPs of other blocks in a column's window that it captures alone
  std::vector<uint8_t> isTag;         // 1 for a tag column
  std::vector<uint8_t> fixed;         // 1 for a forced column (never let go)
  std::vector<uint8_t> allowed;       // 0 for a barred column (never added)
  std::vector<uint8_t> own;           // 1 when the column's own block's tags capture it
  std::vector<uint8_t> required;      // 1 when the given panel captures the column
  std::vector<uint32_t> outside;      // per column: tags of other blocks that capture it alone
  mutable uint64_t work = 0;          // SNP-tag pairs the own-block captures have looked at
  uint64_t budget = 0;                // work after which no further step is tried
  int64_t redundancy = 0;             // own-block captures plus captures by tags of other blocks, over all SNPs
  // Own-block captures worked out, by block and tag set: the sweeps try the
  // same sets again and again.
  mutable std::unordered_map<OwnKey, std::vector<uint8_t>, OwnKeyHash> ownSeen{};
  mutable size_t ownSeenBytes = 0;    // their bytes, roughly

  std::span<const uint32_t> Cross(uint32_t c) const {
    return std::span<const uint32_t>(crossList).subspan(crossStart[c - 1], crossStart[c] - crossStart[c - 1]);
  }
  bool Captured(uint32_t s) const { return own[s] != 0 || outside[s] != 0; }
  bool Spent() const { return work > budget; }

  // The pairs of columns of two blocks, in pieces of columns on the run's
  // threads, each tag's list in column order.
  void Make_cross() {
    constexpr uint32_t kColumnsPerPiece = 64;
    const std::span<const ColumnSpan> windows = params.reach.windows;
    const size_t pieces = (count + kColumnsPerPiece - 1) / kColumnsPerPiece;
    std::vector<std::vector<uint32_t>> found(pieces), sizes(pieces);
    // The lists the pass worked out are the same pairs under the same test
    // (its blocks, windows and threshold are the look's): they are copied.
    const CrossCaptures* cross = params.cross;
    const std::vector<ColumnDoses> doses =
        params.genotypes != nullptr && cross == nullptr ? Column_doses(*params.genotypes, params.threadCount)
                                                        : std::vector<ColumnDoses>{};
    Share_column_runs(count, kColumnsPerPiece, params.threadCount, [&](size_t piece, uint32_t first, uint32_t end) {
      for (uint32_t c = first; c < end; ++c) {
        uint32_t size = 0;
        if (!windows.empty() && (allowed[c] || fixed[c] || isTag[c]) && cross != nullptr) {
          const std::vector<uint32_t> list = Cross_list(*cross, c);
          found[piece].insert(found[piece].end(), list.begin(), list.end());
          size = static_cast<uint32_t>(list.size());
        } else if (!windows.empty() && (allowed[c] || fixed[c] || isTag[c])) {
          for (uint32_t s = windows[c - 1].first; s <= windows[c - 1].last; ++s) {
            if (blockOf[s] == blockOf[c] || !Across_captures_counted(rows, params.genotypes, doses, c, s, params.threshold)) continue;
            found[piece].push_back(s);
            ++size;
          }
        }
        sizes[piece].push_back(size);
      }
    });
    crossStart.assign(count + 1, 0);
    uint32_t c = 1;
    for (size_t piece = 0; piece < pieces; ++piece) {
      for (const uint32_t size : sizes[piece]) {
        crossStart[c] = crossStart[c - 1] + size;
        ++c;
      }
      crossList.insert(crossList.end(), found[piece].begin(), found[piece].end());
    }
  }

  // Own-block capture of block b's SNPs under the tag set given.
  std::vector<uint8_t> Own_with(size_t b, const std::vector<uint32_t>& set) const {
    const BlockResult& block = result.blocks[b];
    // The budget counts every look, remembered or not, so that the look
    // stops where it would without the memory.
    work += static_cast<uint64_t>(block.lastColumn - block.firstColumn + 1) * (set.size() + 1);
    OwnKey key{b, set};
    const auto found = ownSeen.find(key);
    if (found != ownSeen.end()) return found->second;
    std::vector<uint8_t> captured =
        Captured_in_block(rows, block.firstColumn, block.lastColumn, set, params.threshold);
    if (ownSeenBytes < kOwnMemoryBytes) {
      ownSeenBytes += 64 + captured.size() + 4 * set.size();
      ownSeen.emplace(std::move(key), captured);
    }
    return captured;
  }
  void Set_block(size_t b, std::vector<uint32_t> set, const std::vector<uint8_t>& ownOfBlock) {
    for (uint32_t s = result.blocks[b].firstColumn; s <= result.blocks[b].lastColumn; ++s) redundancy -= own[s];
    for (const uint8_t mark : ownOfBlock) redundancy += mark;
    tags[b] = std::move(set);
    std::copy(ownOfBlock.begin(), ownOfBlock.end(), own.begin() + result.blocks[b].firstColumn);
  }

  void Add(uint32_t c) {
    const size_t b = blockOf[c];
    std::vector<uint32_t> set = tags[b];
    set.insert(std::upper_bound(set.begin(), set.end(), c), c);
    const std::vector<uint8_t> ownOfBlock = Own_with(b, set);
    Set_block(b, std::move(set), ownOfBlock);
    isTag[c] = 1;
    for (const uint32_t s : Cross(c)) ++outside[s];
    redundancy += static_cast<int64_t>(Cross(c).size());
  }
  void Remove(uint32_t t, const std::vector<uint8_t>& ownOfBlock) {
    const size_t b = blockOf[t];
    std::vector<uint32_t> set = tags[b];
    set.erase(std::find(set.begin(), set.end(), t));
    Set_block(b, std::move(set), ownOfBlock);
    isTag[t] = 0;
    for (const uint32_t s : Cross(t)) --outside[s];
    redundancy -= static_cast<int64_t>(Cross(t).size());
  }

  // True when every required SNP of block b is captured.
  bool Block_captured(size_t b) const {
    for (uint32_t s = result.blocks[b].firstColumn; s <= result.blocks[b].lastColumn; ++s) {
      if (required[s] && !Captured(s)) return false;
    }
    return true;
  }

  // Lets tag t go, whatever it captured.
  void Take_out(uint32_t t) {
    std::vector<uint32_t> set = tags[blockOf[t]];
    set.erase(std::find(set.begin(), set.end(), t));
    Remove(t, Own_with(blockOf[t], set));
  }

  // True when tag t can go with every required SNP still captured; the
  // own-block capture without t is left in ownOfBlock, and with `lost` the
  // SNPs that would lose their capture are listed there (all of them,
  // rather than stopping at the first).
  bool Can_remove(uint32_t t, std::vector<uint8_t>& ownOfBlock, std::vector<uint32_t>* lost) const {
    if (fixed[t]) return false;
    const size_t b = blockOf[t];
    const BlockResult& block = result.blocks[b];
    std::vector<uint32_t> set = tags[b];
    set.erase(std::find(set.begin(), set.end(), t));
    ownOfBlock = Own_with(b, set);
    bool can = true;
    for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) {
      if (!required[s] || ownOfBlock[s - block.firstColumn] || outside[s] != 0) continue;
      can = false;
      if (lost == nullptr) return false;
      lost->push_back(s);
    }
    for (const uint32_t s : Cross(t)) {
      if (!required[s] || own[s] || outside[s] > 1) continue;
      can = false;
      if (lost == nullptr) return false;
      lost->push_back(s);
    }
    return can;
  }

  // Lets go, in column order, the tags of the list that can go; returns
  // those let go, in that order.
  std::vector<uint32_t> Drop_what_can_go(const std::vector<uint32_t>& list) {
    std::vector<uint32_t> gone;
    std::vector<uint8_t> ownOfBlock;
    for (const uint32_t t : list) {
      if (!isTag[t] || !Can_remove(t, ownOfBlock, nullptr)) continue;
      Remove(t, ownOfBlock);
      gone.push_back(t);
    }
    return gone;
  }

  // Takes the panel given as it stands: the tag marks, the own-block
  // capture and the counts of tags of other blocks.
  void Start(std::vector<std::vector<uint32_t>> given) {
    tags = std::move(given);
    isTag.assign(count + 1, 0);
    own.assign(count + 1, 0);
    outside.assign(count + 1, 0);
    redundancy = 0;
    for (size_t b = 0; b < result.blocks.size(); ++b) {
      for (const uint32_t t : tags[b]) isTag[t] = 1;
      const std::vector<uint8_t> ownOfBlock = Own_with(b, tags[b]);
      std::copy(ownOfBlock.begin(), ownOfBlock.end(), own.begin() + result.blocks[b].firstColumn);
      for (const uint32_t t : tags[b]) {
        for (const uint32_t s : Cross(t)) ++outside[s];
        redundancy += static_cast<int64_t>(Cross(t).size());
      }
    }
    for (uint32_t s = 1; s <= count; ++s) redundancy += own[s];
  }

  // Required SNPs that adding c would capture less those it would cost
  // Required SNPs that adding c would capture, less those it would cost
  // its block (whose haplotypes grow finer).
  int64_t Gain(uint32_t c) const {
    int64_t gain = 0;
    for (const uint32_t s : Cross(c)) gain += (required[s] && !Captured(s)) ? 1 : 0;
    const size_t b = blockOf[c];
    const BlockResult& block = result.blocks[b];
    std::vector<uint32_t> set = tags[b];
    set.insert(std::upper_bound(set.begin(), set.end(), c), c);
    const std::vector<uint8_t> ownOfBlock = Own_with(b, set);
    for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) {
      if (!required[s] || outside[s] != 0) continue;
      gain += static_cast<int64_t>(ownOfBlock[s - block.firstColumn]) - static_cast<int64_t>(own[s]);
    }
    return gain;
  }

  // Required SNPs not captured among those whose capture adding (or
  // removing) c can change: the SNPs of c's block (its own-block capture)
  // and those of c's cross list (its captures in other blocks, which lie
  // outside c's block and appear once each).
  uint32_t Open_where_adding_changes(uint32_t c) const {
    const BlockResult& block = result.blocks[blockOf[c]];
    uint32_t open = 0;
    for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) open += (required[s] && !Captured(s)) ? 1 : 0;
    for (const uint32_t s : Cross(c)) open += (required[s] && !Captured(s)) ? 1 : 0;
    return open;
  }

  // The region-wide greedy panel from the forced tags on: while a required
  // SNP is not captured, the allowed SNP of the largest gain (Gain), the
  // lower column on a tie. A gain outside the block of the SNP taken only
  // falls, so stored gains bound the true ones there and a queue checks
  // them lazily; the gains of the block's own other SNPs may rise (finer
  // haplotypes) and are counted again at once. False when the gains run
  // out with a required SNP left uncaptured.
  bool Greedy(bool fromScratch = true) {
    if (fromScratch) {
      std::vector<std::vector<uint32_t>> start(result.blocks.size());
      for (size_t b = 0; b < result.blocks.size(); ++b) {
        for (uint32_t c = result.blocks[b].firstColumn; c <= result.blocks[b].lastColumn; ++c) {
          if (fixed[c]) start[b].push_back(c);
        }
      }
      Start(std::move(start));
    }
    using Entry = std::pair<int64_t, uint32_t>;  // gain, and the column's distance from the end
    std::priority_queue<Entry> queue;
    const auto push = [&](uint32_t c) {
      if (isTag[c] || !allowed[c]) return;
      const int64_t g = Gain(c);
      if (g > 0) queue.emplace(g, count - c);
    };
    uint32_t left = 0;
    for (uint32_t s = 1; s <= count; ++s) left += (required[s] && !Captured(s)) ? 1 : 0;
    for (uint32_t c = 1; c <= count; ++c) push(c);
    while (left != 0 && !queue.empty()) {
      if (Spent()) return false;
      const auto [stored, distance] = queue.top();
      queue.pop();
      const uint32_t c = count - distance;
      if (isTag[c]) continue;
      const int64_t g = Gain(c);
      if (g <= 0) continue;
      if (g < stored && !queue.empty() && Entry(g, distance) < queue.top()) {
        queue.emplace(g, distance);
        continue;
      }
      const BlockResult& block = result.blocks[blockOf[c]];
      // Adding c changes the capture of its block's SNPs and of those of
      // its cross list only, so the count left changes there alone.
      const uint32_t before = Open_where_adding_changes(c);
      Add(c);
      left = left - before + Open_where_adding_changes(c);
      for (uint32_t u = block.firstColumn; u <= block.lastColumn; ++u) push(u);
    }
    // A SNP whose capture every step would cost another (its block's
    // haplotypes too fine either way) becomes a tag itself.
    for (uint32_t s = 1; s <= count && left != 0; ++s) {
      if (!required[s] || Captured(s)) continue;
      if (!allowed[s]) return false;
      Add(s);
      s = 0;  // a finer block may have cost an earlier SNP its capture: look again from the start
      left = 0;
      for (uint32_t u = 1; u <= count; ++u) left += (required[u] && !Captured(u)) ? 1 : 0;
    }
    return left == 0;
  }

  std::vector<uint32_t> All_tags() const {
    std::vector<uint32_t> all;
    for (const auto& set : tags) all.insert(all.end(), set.begin(), set.end());
    return all;
  }

  // One sweep of swaps: for each SNP that is not a tag, the tags that may
  // go once it is in are those of its block and those whose every lost SNP
  // it captures (pairwise, or through its block's new haplotypes); it stays
  // when at least two of them go. Returns the tags saved.
  uint32_t Swap_sweep(RefineOutcome& outcome, bool level, uint32_t& moves) {
    // Each tag's lost SNPs, as they stand at the start of the sweep (a
    // guide to the candidates only: every step is checked as it is made).
    std::vector<std::vector<uint32_t>> lostBy(count + 1);
    std::vector<uint32_t> lostCount(count + 1, 0);
    std::vector<uint8_t> scratch;
    for (const uint32_t t : All_tags()) {
      std::vector<uint32_t> lost;
      if (fixed[t]) continue;
      Can_remove(t, scratch, &lost);
      lostCount[t] = static_cast<uint32_t>(lost.size());
      for (const uint32_t s : lost) lostBy[s].push_back(t);
    }
    uint32_t saved = 0;
    std::vector<uint32_t> hits(count + 1, 0);
    std::vector<uint32_t> touched;
    for (uint32_t c = 1; c <= count && !Spent(); ++c) {
      if (isTag[c] || !allowed[c]) continue;
      const size_t b = blockOf[c];
      const BlockResult& block = result.blocks[b];
      std::vector<uint32_t> set = tags[b];
      set.insert(std::upper_bound(set.begin(), set.end(), c), c);
      const std::vector<uint8_t> ownOfBlock = Own_with(b, set);
      // The SNPs c would capture: pairwise beyond its block, and its
      // block's SNPs under the block's tags with c.
      touched.clear();
      const auto hit = [&](uint32_t s) {
        for (const uint32_t t : lostBy[s]) {
          if (hits[t]++ == 0) touched.push_back(t);
        }
      };
      for (const uint32_t s : Cross(c)) hit(s);
      for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) {
        if (ownOfBlock[s - block.firstColumn]) hit(s);
      }
      std::vector<uint32_t> candidates;
      for (const uint32_t t : touched) {
        if (hits[t] == lostCount[t] && isTag[t] && blockOf[t] != b) candidates.push_back(t);
        hits[t] = 0;
      }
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
        outcome.swapped += 1;
        ++moves;
        continue;
      }
      // With level moves, one for one is kept when the SNPs are captured
      // more often over all: a step that cannot repeat, and that leaves
      // more tags to let go later.
      if (level && gone.size() == 1 && Block_captured(b) && redundancy > before) {
        ++moves;
        continue;
      }
      // Not worth it: the panel as it was, the tag let go back first.
      for (const uint32_t t : gone) Add(t);
      Take_out(c);
    }
    return saved;
  }
};

// The sweeps of drops and swaps on the refiner's panel, while they save
// tags.
void Improve(Refiner& refiner, RefineOutcome& outcome) {
  // Sweeps of swaps that save tags and sweeps that also make level moves
  // take turns (the other orders save fewer tags on the simulated data);
  // the look ends once one of each has changed nothing.
  int quiet = 0;
  for (int sweep = 0; sweep < kSweepLimit && quiet < 2 && !refiner.Spent(); ++sweep) {
    const uint32_t dropped = static_cast<uint32_t>(refiner.Drop_what_can_go(refiner.All_tags()).size());
    outcome.dropped += dropped;
    uint32_t moves = 0;
    refiner.Swap_sweep(outcome, sweep % 2 == 1, moves);
    quiet = dropped + moves == 0 ? quiet + 1 : 0;
  }
}

size_t Tag_count(const std::vector<std::vector<uint32_t>>& tags) {
  size_t total = 0;
  for (const auto& set : tags) total += set.size();
  return total;
}

}  // namespace

RefineOutcome Refine_capture_tags(const CaptureRows& rows, const RefineParams& params,
                                  const RunResult& result,
                                  std::vector<std::vector<uint32_t>>& tags) {
  RefineOutcome outcome;
  const uint32_t count = static_cast<uint32_t>(rows.ones.size());
  if (count == 0 || result.blocks.empty()) return outcome;
  Refiner refiner{rows, params, result, {}, count, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  refiner.blockOf.assign(count + 1, 0);
  // A column of no block (blocks read from a file may leave gaps) is never
  // added: a tag lies in its block.
  refiner.allowed.assign(count + 1, 0);
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    for (uint32_t c = result.blocks[b].firstColumn; c <= result.blocks[b].lastColumn; ++c) {
      refiner.blockOf[c] = static_cast<uint32_t>(b);
      refiner.allowed[c] = 1;
    }
  }
  refiner.isTag.assign(count + 1, 0);
  refiner.fixed.assign(count + 1, 0);
  for (const uint32_t c : params.forced) {
    if (c >= 1 && c <= count) refiner.fixed[c] = 1;
  }
  for (const uint32_t c : params.barred) {
    if (c >= 1 && c <= count) refiner.allowed[c] = 0;
  }
  for (const auto& set : tags) {
    for (const uint32_t t : set) refiner.isTag[t] = 1;
  }
  refiner.Make_cross();
  // The work each panel's look may take: 5,000 SNP-tag pairs of the own-
  // block captures a SNP. The bundled and simulated data under the
  // default blocks take 500 to 1,500 a SNP, so the budget binds only on
  // very long blocks (a block of 300 SNPs and 100 tags costs 30,000 a
  // look at its captures), where the look stops early and keeps what it
  // has saved.
  refiner.budget = static_cast<uint64_t>(kWorkPerSnp) * count;
  refiner.Start(tags);
  refiner.required.assign(count + 1, 0);
  for (uint32_t s = 1; s <= count; ++s) refiner.required[s] = refiner.Captured(s) ? 1 : 0;

  // Two panels are refined: the pass's, and the region-wide greedy one;
  // the smaller is kept, the pass's on a tie.
  // The two looks share nothing but the tables made above, so they run
  // side by side when the run has threads.
  Refiner greedy = refiner;
  RefineOutcome greedyOutcome;
  bool complete = false;
  Share_pieces(2, params.threadCount, [&](size_t piece) {
    if (piece == 0) {
      Improve(refiner, outcome);
    } else {
      complete = greedy.Greedy();
      if (complete) Improve(greedy, greedyOutcome);
    }
  });
  const Refiner& kept = complete && Tag_count(greedy.tags) < Tag_count(refiner.tags) ? greedy : refiner;
  if (&kept == &greedy) outcome = greedyOutcome;
  outcome.saved = static_cast<uint32_t>(Tag_count(tags) - Tag_count(kept.tags));
  tags = kept.tags;
  return outcome;
}

}  // namespace qm
