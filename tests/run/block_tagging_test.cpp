#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/console.h"
#include "base/observed_streams.h"
#include "engine/block_tagging.h"

namespace qm {
namespace {

// A list of blocks 1-2, 3-3, 4-7, 8-9, 10-10, linked last first, as a
// partition leaves it.
BlockList Five_blocks() {
  BlockList list;
  const std::pair<uint32_t, uint32_t> bounds[] = {{1, 2}, {3, 3}, {4, 7}, {8, 9}, {10, 10}};
  for (const auto& [first, last] : bounds) Push_block(list, std::make_unique<BlockRecord>(first, last));
  return list;
}

// A search whose record, text and nodes are worked out from the block by
// hand: tags at every column but the last (none for a single SNP, no record
// for block 8-9), nodes 10 x the block's length (two blocks tie at 20), a
// line on each stream. The first blocks wait, so that later ones end first.
std::unique_ptr<BlockRecord> Fake_search(uint32_t first, uint32_t last, StageObserver& observer,
                                         SearchTally* tally) {
  if (first == 1) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ObservedStreams io(observer);
  io.out << "block " << first << "\n";
  io.err << "searched " << first << "-" << last << "\n";
  const uint64_t nodes = 10 * uint64_t{last - first + 1};
  Tally_search(tally, first, last, nodes, nodes >= 40);
  if (first == 8) return nullptr;
  auto record = std::make_unique<BlockRecord>(first, last);
  for (uint32_t c = first; c < last; ++c) record->tagPositions.push_back(static_cast<int32_t>(c));
  record->tagCount = static_cast<uint32_t>(record->tagPositions.size());
  record->searchNodes = nodes;
  return record;
}

// On any thread count the list, the text and the tally are those of the
// searches made one by one in block order.
TEST(BlockTagging, SideBySideGivesTheListTextAndTallyOfOneByOne) {
  for (const unsigned threads : {1u, 2u, 5u, 8u}) {
    BlockList list = Five_blocks();
    std::istringstream in;
    std::ostringstream out, err;
    Console io(in, out, err);
    qm::ConsoleObserver told{io};
    SearchTally tally;
    Tag_blocks_side_by_side(list, Fake_search, threads, told, &tally);
    EXPECT_EQ(out.str(), "block 1\nblock 3\nblock 4\nblock 8\nblock 10\n") << threads;
    EXPECT_EQ(err.str(), "searched 1-2\nsearched 3-3\nsearched 4-7\nsearched 8-9\nsearched 10-10\n");
    // Tags 1, none, 4 5 6, none (no record), none.
    EXPECT_EQ(list.tagTotal, 4u);
    EXPECT_EQ(list.blockCount, 5u);
    std::vector<std::string> blocks;
    for (const BlockRecord* r = list.head.get(); r != nullptr; r = r->next.get()) {
      std::string text = std::to_string(r->firstColumn) + "-" + std::to_string(r->lastColumn) + ":";
      for (const int32_t tag : r->tagPositions) text += " " + std::to_string(tag);
      blocks.push_back(text);
    }
    EXPECT_EQ(blocks, (std::vector<std::string>{"10-10:", "8-9:", "4-7: 4 5 6", "3-3:", "1-2: 1"}));
    EXPECT_EQ(tally.searches, 5u);
    EXPECT_EQ(tally.limitedSearches, 1u);
    EXPECT_EQ(tally.mostNodes, 40u);
    EXPECT_EQ(tally.mostFirst, 4u);
    EXPECT_EQ(tally.mostLast, 7u);
  }
}

// The first of equal largest searches names the largest, as one by one.
TEST(BlockTagging, TheFirstOfEqualLargestSearchesIsKept) {
  BlockList list;
  Push_block(list, std::make_unique<BlockRecord>(1, 2));
  Push_block(list, std::make_unique<BlockRecord>(3, 4));
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  SearchTally tally;
  Tag_blocks_side_by_side(list, Fake_search, 4, told, &tally);
  EXPECT_EQ(tally.mostNodes, 20u);
  EXPECT_EQ(tally.mostFirst, 1u);
  EXPECT_EQ(tally.mostLast, 2u);
}

}  // namespace
}  // namespace qm
