#include "tags/block_patterns.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

namespace {

constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

// Fixed odd multipliers, one per column offset, for a hash that is a plain
// sum of products: it has no chain from one column to the next, so the
// compiler can vectorise it. Each multiplier depends on its offset only.
const std::vector<uint32_t>& Column_multipliers(uint32_t width) {
  static std::vector<uint32_t> multipliers;
  while (multipliers.size() < width) {
    uint32_t x = static_cast<uint32_t>(multipliers.size()) * 0x9E3779B9u + 0x7F4A7C15u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    multipliers.push_back(x | 1u);
  }
  return multipliers;
}

uint32_t Hash_codes(const int32_t* codes, const uint32_t* multipliers, uint32_t width) {
  uint32_t hash = 0;
  for (uint32_t s = 0; s < width; ++s) hash += static_cast<uint32_t>(codes[s]) * multipliers[s];
  hash ^= hash >> 16;
  hash *= 0x45D9F3Bu;
  hash ^= hash >> 16;
  return hash;
}

}  // namespace

DistinctHaplotypes Distinct_block(const RowMatrix& matrix, std::span<const float> weights,
                                  uint32_t m, uint32_t first, uint32_t last) {
  if (first > last) return Distinct_range(matrix, weights, m, first, last);
  DistinctHaplotypes patterns;
  if (m == 0) return patterns;
  const uint32_t width = last - first + 1;
  const uint32_t* multipliers = Column_multipliers(width).data();
  // Open addressing over a power-of-two table at most half full.
  uint32_t tableSize = 16;
  while (tableSize < 2 * m) tableSize *= 2;
  std::vector<uint32_t> table(tableSize, kEmptySlot);
  std::vector<uint32_t> patternHash;
  for (uint32_t i = 0; i < m; ++i) {
    const int32_t* codes = matrix.rows[i].data() + first;
    const uint32_t hash = Hash_codes(codes, multipliers, width);
    uint32_t slot = hash & (tableSize - 1);
    while (true) {
      const uint32_t pattern = table[slot];
      if (pattern == kEmptySlot) {
        table[slot] = patterns.count();
        patterns.rows.push_back(i);
        patterns.weights.push_back(weights[i]);
        patternHash.push_back(hash);
        break;
      }
      if (patternHash[pattern] == hash &&
          std::memcmp(codes, matrix.rows[patterns.rows[pattern]].data() + first,
                      static_cast<size_t>(width) * sizeof(int32_t)) == 0) {
        patterns.weights[pattern] += weights[i];
        break;
      }
      slot = (slot + 1) & (tableSize - 1);
    }
  }
  return patterns;
}

}  // namespace qm
