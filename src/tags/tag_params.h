// What the tag searches need to know of a run's settings, decided before the
// partition starts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm {

struct TagParams {
  int32_t criterion = 1;            // 1 haplotype coverage, 2 diversity, 3 r square
  int32_t search = 1;               // 2 greedy, any other code branch and bound
  float tagThreshold = 0.8f;        // share or score the tags must reach, adjusted as used
  float commonThreshold = 0.05f;    // weight share that makes a haplotype common (coverage definition)
  bool coverageDefinition = false;  // blocks are defined by coverage: a failed search means "not a block"
  std::vector<uint32_t> forcedColumns;  // working columns that are tags of the block holding them, ascending
  std::vector<uint32_t> barredColumns;  // working columns never chosen as tags, ascending
};

// The listed columns (ascending) that fall in the block first..last.
inline std::vector<uint32_t> Columns_in(const std::vector<uint32_t>& columns, uint32_t first,
                                        uint32_t last) {
  const auto from = std::lower_bound(columns.begin(), columns.end(), first);
  const auto to = std::upper_bound(from, columns.end(), last);
  return std::vector<uint32_t>(from, to);
}

}  // namespace qm
