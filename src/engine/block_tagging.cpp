#include "engine/block_tagging.h"

#include <vector>

#include "base/shared_pieces.h"

namespace qm {

namespace {

// Holds what a search tells, for Pass_on to tell in block order.
class HeldObserver : public StageObserver {
 public:
  explicit HeldObserver(HeldSearch& held) : held_(held) {}
  void transcript(const std::string& text, bool) override { held_.out += text; }
  void message(const std::string& text) override { held_.err += text + "\n"; }
  void pause() override {}

 private:
  HeldSearch& held_;  // where the text is held
};

}  // namespace

std::vector<HeldSearch> Search_side_by_side(std::span<const std::pair<uint32_t, uint32_t>> stretches,
                                            const BlockSearch& search, unsigned threads) {
  std::vector<HeldSearch> held(stretches.size());
  Share_pieces(stretches.size(), threads, [&](size_t k) {
    HeldObserver observer(held[k]);
    held[k].record = search(stretches[k].first, stretches[k].second, observer, &held[k].tally);
  });
  return held;
}

void Pass_on(const HeldSearch& held, StageObserver& observer, SearchTally* tally) {
  if (!held.out.empty()) observer.transcript(held.out, false);
  // The messages, a line each, as they were told.
  size_t from = 0;
  for (size_t end = held.err.find('\n'); end != std::string::npos;
       from = end + 1, end = held.err.find('\n', from)) {
    observer.message(held.err.substr(from, end - from));
  }
  if (tally == nullptr) return;
  tally->searches += held.tally.searches;
  tally->limitedSearches += held.tally.limitedSearches;
  if (held.tally.mostNodes > tally->mostNodes) {
    tally->mostNodes = held.tally.mostNodes;
    tally->mostFirst = held.tally.mostFirst;
    tally->mostLast = held.tally.mostLast;
  }
}

void Tag_blocks_side_by_side(BlockList& list, const BlockSearch& search, unsigned threads,
                             StageObserver& observer, SearchTally* tally) {
  // The list runs from the last block back to the first.
  std::vector<BlockRecord*> blocks(list.blockCount);
  size_t index = list.blockCount;
  for (BlockRecord* record = list.head.get(); record != nullptr && index > 0;
       record = record->next.get()) {
    blocks[--index] = record;
  }
  std::vector<std::pair<uint32_t, uint32_t>> stretches;
  stretches.reserve(blocks.size());
  for (const BlockRecord* record : blocks) stretches.emplace_back(record->firstColumn, record->lastColumn);
  std::vector<HeldSearch> found = Search_side_by_side(stretches, search, threads);
  list.tagTotal = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    BlockRecord& record = *blocks[b];
    if (found[b].record) {
      // The record keeps its place in the list; only what the search found moves in.
      std::unique_ptr<BlockRecord> next = std::move(record.next);
      record = std::move(*found[b].record);
      record.next = std::move(next);
    }
    list.tagTotal += record.tagCount;
    Pass_on(found[b], observer, tally);
  }
  observer.transcript(std::string(), true);
}

}  // namespace qm
