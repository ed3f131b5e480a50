/*
 * Groups the rows of a SNP range into distinct patterns with summed weights, either by delegating
 * to Distinct_range or, for packed rows, through a hash table local to the call.
 */
#include "tags/block_patterns.h"

#include <vector>

namespace qm {

DistinctHaplotypes Distinct_block(const AlleleMatrix& matrix, std::span<const float> weights,
                                  uint32_t first, uint32_t last) {
  return Distinct_range(matrix, weights, first, last);
}

DistinctHaplotypes Distinct_block(const RowCells& cells, std::span<const float> weights,
                                  uint32_t first, uint32_t last) {
  DistinctHaplotypes patterns;
  const uint32_t m = cells.haplotypeCount();
  // Leaves before weights[0] is read below, which needs at least one row.
  if (m == 0) return patterns;
  if (first > last) {
    // No column: one pattern of all rows.
    patterns.rows.push_back(0);
    patterns.weights.push_back(weights[0]);
    for (uint32_t r = 1; r < m; ++r) patterns.weights[0] += weights[r];
    return patterns;
  }
  constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
  // Open addressing over a power-of-two table at most half full.
  uint32_t tableSize = 16;
  while (tableSize < 2 * m) tableSize *= 2;
  // Slots hold pattern indices; 9 rows give 32 slots, so a free slot always remains to end the
  // probing.
  std::vector<uint32_t> table(tableSize, kEmptySlot);
  std::vector<uint64_t> patternHash;
  for (uint32_t r = 0; r < m; ++r) {
    const uint64_t hash = cells.hash(r, first, last);
    // Folds the upper hash half into the lower; the mask works because tableSize is a power of
    // two.
    uint32_t slot = static_cast<uint32_t>(hash ^ (hash >> 32)) & (tableSize - 1);
    while (true) {
      const uint32_t pattern = table[slot];
      if (pattern == kEmptySlot) {
        // Must precede the pushes: the count before them is the new pattern's index, shared by
        // rows, weights and patternHash.
        table[slot] = patterns.count();
        patterns.rows.push_back(r);
        patterns.weights.push_back(weights[r]);
        patternHash.push_back(hash);
        break;
      }
      if (patternHash[pattern] == hash && cells.same(r, patterns.rows[pattern], first, last)) {
        patterns.weights[pattern] += weights[r];
        break;
      }
      // Another pattern holds this slot: step on, wrapping at the end.
      slot = (slot + 1) & (tableSize - 1);
    }
  }
  return patterns;
}

}  // namespace qm
