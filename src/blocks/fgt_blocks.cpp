#include "blocks/fgt_blocks.h"

#include <array>
#include <ostream>

namespace qm {

bool Test_FGT(const RowMatrix& working, uint32_t m, uint32_t a, uint32_t b) {
  if (working.rows.size() < m) return false;
  const uint32_t widest = a > b ? a : b;
  std::array<uint32_t, 4> gameteCount{0, 0, 0, 0};
  for (uint32_t r = 0; r < m; ++r) {
    const std::vector<int32_t>& row = working.rows[r];
    if (row.size() <= widest) return false;
    // A missing (0) or unphased (3) allele counts as allele 1.
    const uint32_t gamete = 2u * (row[a] == kAllele2 ? 1u : 0u) + (row[b] == kAllele2 ? 1u : 0u);
    gameteCount[gamete] += 1;
    // Presence alone matters: a gamete carried by a single row shows recombination.
    if (gameteCount[0] && gameteCount[1] && gameteCount[2] && gameteCount[3]) return true;
  }
  return false;
}

BlockList Partition_FGT(const RowMatrix& read, const RowMatrix& working, const RowWeights& weights, uint32_t m, uint32_t n, float tagThreshold, const StretchEvaluator& evaluate, Console& io) {
  (void)tagThreshold;  // the evaluator already carries the tag threshold
  if (!Has_run_codes(read) || !Matrix_covers(working, weights, m, n) || !evaluate) {
    io.err << "wrong in Partition_FGT!" << std::endl;
    return BlockList{};
  }
  BlockList list;
  if (n == 0) return list;
  uint32_t start = 1;
  for (uint32_t i = 1; i <= n + 1; ++i) {
    io.out << "step:" << i << std::endl;
    if (i == n + 1) {
      Close_block(list, start, n, BlockPreparer{}, evaluate);
      break;
    }
    if (i == start) continue;
    // SNP i is tested against every SNP of the current block; the first pair
    // with four gametes closes the block just before SNP i.
    for (uint32_t k = start; k < i; ++k) {
      if (Test_FGT(working, m, k, i)) {
        Close_block(list, start, i - 1, BlockPreparer{}, evaluate);
        start = i;
        break;
      }
    }
  }
  return list;
}

}  // namespace qm
