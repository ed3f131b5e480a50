// What the tag searches need to know of a run's settings, decided before the
// partition starts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/analysis_choices.h"

namespace qm {

// What the tag searches of a run did, added up as they go (on the thread
// that runs the partition).
struct SearchTally {
  uint64_t searches = 0;         // tag searches run (a coverage block may need several)
  uint64_t limitedSearches = 0;  // exact searches stopped by the node limit and finished greedily
  uint64_t mostNodes = 0;        // most nodes one exact search made
  uint32_t mostFirst = 0;        // first working column of the block of that search
  uint32_t mostLast = 0;         // last working column of that block
};

struct TagParams {
  TagCriterion criterion = TagCriterion::kCoverage;  // coverage, diversity or r square searched block by block; capture (src/tags/capture_pass.h) and none tag no block here
  TagSearch search = TagSearch::kExact;  // branch and bound, or greedy
  float tagThreshold = 0.8f;        // share or score the tags must reach, adjusted as used
  float commonThreshold = 0.05f;    // weight share that makes a haplotype common (coverage definition)
  bool coverageDefinition = false;  // blocks are defined by coverage: a failed search means "not a block"
  std::vector<uint32_t> forcedColumns;  // working columns that are tags of the block holding them, ascending
  std::vector<uint32_t> barredColumns;  // working columns never chosen as tags, ascending
  uint64_t nodeLimit = 0;           // nodes an exact search may make before the greedy search finishes it; 0 no limit
  SearchTally* tally = nullptr;     // where the searches add up what they did; null: nowhere
  uint32_t captureKb = 250;         // SNP capture: a tag captures SNPs of other blocks this near (--capture-kb)
};

// Adds to the tally (when there is one) a search of the block first..last
// that made the given nodes and was or was not stopped by the node limit.
inline void Tally_search(SearchTally* tally, uint32_t first, uint32_t last, uint64_t nodes,
                         bool limited) {
  if (tally == nullptr) return;
  tally->searches += 1;
  if (limited) tally->limitedSearches += 1;
  if (nodes > tally->mostNodes) {
    tally->mostNodes = nodes;
    tally->mostFirst = first;
    tally->mostLast = last;
  }
}

// The listed columns (ascending) that fall in the block first..last.
inline std::vector<uint32_t> Columns_in(const std::vector<uint32_t>& columns, uint32_t first,
                                        uint32_t last) {
  const auto from = std::lower_bound(columns.begin(), columns.end(), first);
  const auto to = std::upper_bound(from, columns.end(), last);
  return std::vector<uint32_t>(from, to);
}

}  // namespace qm
