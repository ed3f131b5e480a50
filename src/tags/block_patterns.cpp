#include "tags/block_patterns.h"

#include <algorithm>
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

uint32_t Finish_hash(uint32_t hash) {
  hash ^= hash >> 16;
  hash *= 0x45D9F3Bu;
  hash ^= hash >> 16;
  return hash;
}

// True when rows a and b carry the same codes at every column first..last.
bool Same_codes(const AlleleMatrix& matrix, uint32_t a, uint32_t b, uint32_t first, uint32_t last) {
  for (uint32_t s = first; s <= last && s >= first; ++s) {
    if (matrix.cell(a, s) != matrix.cell(b, s)) return false;
  }
  return true;
}

}  // namespace

DistinctHaplotypes Distinct_block(const AlleleMatrix& matrix, std::span<const float> weights,
                                  uint32_t first, uint32_t last) {
  if (first > last) return Distinct_range(matrix, weights, first, last);
  DistinctHaplotypes patterns;
  const uint32_t m = matrix.haplotypeCount();
  if (m == 0) return patterns;
  const uint32_t width = last - first + 1;
  const uint32_t* multipliers = Column_multipliers(width).data();
  // Every row's hash is summed column by column over the packed words, so
  // the cells are read in the order they are stored.
  std::vector<uint32_t> rowHash(m, 0);
  for (uint32_t s = 0; s < width; ++s) {
    const std::span<const uint64_t> words = matrix.columnWords(first + s);
    const uint32_t multiplier = multipliers[s];
    for (uint32_t w = 0, row = 0; row < m; ++w) {
      uint64_t word = words[w];
      for (uint32_t k = 0; k < kCellsPerWord && row < m; ++k, ++row, word >>= 2) {
        rowHash[row] += static_cast<uint32_t>(word & 3u) * multiplier;
      }
    }
  }
  // Open addressing over a power-of-two table at most half full.
  uint32_t tableSize = 16;
  while (tableSize < 2 * m) tableSize *= 2;
  std::vector<uint32_t> table(tableSize, kEmptySlot);
  std::vector<uint32_t> patternHash;
  for (uint32_t i = 0; i < m; ++i) {
    const uint32_t hash = Finish_hash(rowHash[i]);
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
      if (patternHash[pattern] == hash && Same_codes(matrix, i, patterns.rows[pattern], first, last)) {
        patterns.weights[pattern] += weights[i];
        break;
      }
      slot = (slot + 1) & (tableSize - 1);
    }
  }
  return patterns;
}

}  // namespace qm
