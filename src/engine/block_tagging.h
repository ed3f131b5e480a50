// The tag searches of fixed blocks, side by side: a block's tags depend on its
// own columns only, so once the partition has fixed every block their
// searches run on several threads, and what they print and count is passed
// on in block order as one thread would have.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/stage_observer.h"
#include "model/block_list.h"
#include "tags/tag_params.h"

namespace qm {

// The tag search of one block, telling the observer it is given and adding
// its searches to the tally it is given (null: nowhere). Returns the block's
// record, or null when the search gives none.
using BlockSearch = std::function<std::unique_ptr<BlockRecord>(uint32_t first, uint32_t last,
                                                               StageObserver& observer,
                                                               SearchTally* tally)>;

// What one search made side by side left: its record, its text and its
// searches, held until they are passed on in order.
struct HeldSearch {
  std::unique_ptr<BlockRecord> record;  // the search's record; null: none
  std::string out;                      // its transcript
  std::string err;                      // its messages, each with its line end
  SearchTally tally;                    // its searches
};

// Runs search on every stretch (first, last) on up to `threads` threads, each
// telling an observer of its own that holds what it is told (and makes no
// pause: no one reads a held search), counting into its own tally. Returns
// one held search per stretch, in their order.
std::vector<HeldSearch> Search_side_by_side(std::span<const std::pair<uint32_t, uint32_t>> stretches,
                                            const BlockSearch& search, unsigned threads);

// Tells the observer what held was told, and adds its searches to tally
// (when given) as Tally_search would have added them one by one: the
// counts summed, the largest search the first of the largest.
void Pass_on(const HeldSearch& held, StageObserver& observer, SearchTally* tally);

// Gives every block of list the tags that search finds for it, the searches
// shared out among up to `threads` threads. Each search tells an observer
// of its own that holds what it is told; what they hold is then told to the
// observer block after block, the searches
// added to tally (when given) block after block, and the list's tag total
// counted again, so that the list, the text and the tally are those of the
// searches made one by one in block order. A block whose search gives no
// record keeps no tags.
void Tag_blocks_side_by_side(BlockList& list, const BlockSearch& search, unsigned threads,
                             StageObserver& observer, SearchTally* tally);

}  // namespace qm
