// The result of a block method: blocks linked from the last one back to the
// one that starts the sequence.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

struct BlockRecord {
  uint32_t firstColumn = 0;            // working-matrix column of the block's first SNP
  uint32_t lastColumn = 0;             // working-matrix column of the block's last SNP
  uint32_t tagCount = 0;               // number of htSNPs chosen for the block
  std::vector<int32_t> tagPositions;   // working-matrix columns of the htSNPs, in search order
  float coverShare = 0.0f;             // share of all weight the htSNPs tell apart, when known
  bool coverShareKnown = false;        // the tag search set coverShare for these htSNPs
  bool tagsGreedy = false;             // the htSNPs come from the greedy search, not a finished exact one
  uint64_t searchNodes = 0;            // most nodes one exact tag search of the block made
  std::unique_ptr<BlockRecord> next;   // the block before this one (lower SNP numbers)

  BlockRecord() = default;
  BlockRecord(uint32_t first, uint32_t last) : firstColumn(first), lastColumn(last) {}
  BlockRecord(BlockRecord&&) = default;
  BlockRecord& operator=(BlockRecord&&) = default;
  // Releases the chain behind this record one link at a time, so that a list
  // of many thousand blocks does not recurse once per block.
  ~BlockRecord() {
    std::unique_ptr<BlockRecord> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
  }
};

struct BlockList {
  uint32_t blockCount = 0;             // number of blocks
  std::unique_ptr<BlockRecord> head;   // the block with the highest SNP numbers
  uint32_t tagTotal = 0;               // sum of tagCount over all blocks
};

// Links a newly closed block in front of the blocks closed before it and
// counts it: the record becomes the head.
inline void Push_block(BlockList& list, std::unique_ptr<BlockRecord> record) {
  list.blockCount += 1;
  list.tagTotal += record->tagCount;
  record->next = std::move(list.head);
  list.head = std::move(record);
}

}  // namespace qm
