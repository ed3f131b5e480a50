// The seams through which the block methods reach the tag searches and the
// genotype-mode estimation, so that every block definition has one body
// whatever criterion or data route the run uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "run/allele_matrix.h"
#include "run/block_list.h"

namespace qm {

// Tag selection of a stretch first..last: a new record, or null when the stretch is not a block.
using StretchEvaluator = std::function<std::unique_ptr<BlockRecord>(uint32_t first, uint32_t last)>;

// The genotype-mode calls (data-type code 1 and Gabriel-order code 1 in the read matrix).
struct GenotypeSeam {
  std::function<float(const RowMatrix& working, const RowWeights& weights, uint32_t m, uint32_t a, uint32_t b)> countDGeno;  // Count_D_geno
  std::function<bool(uint32_t first, uint32_t last, const RowMatrix& read, RowMatrix& working, const RowWeights& weights, uint32_t m)> estimateInBlock;  // hap_estimate_in_block
};

// Work done on a block's bounds once they are fixed and before its tags are
// chosen (the within-block phasing of genotype mode); empty when none.
using BlockPreparer = std::function<void(uint32_t first, uint32_t last)>;

// Prepares and evaluates the stretch first..last and links its record in
// front of the blocks closed before it. The greedy block definitions always
// keep a block they have fixed, so a missing record becomes a block without
// tags.
inline void Close_block(BlockList& list, uint32_t first, uint32_t last,
                        const BlockPreparer& prepare, const StretchEvaluator& evaluate) {
  if (prepare) prepare(first, last);
  std::unique_ptr<BlockRecord> record = evaluate(first, last);
  if (!record) record = std::make_unique<BlockRecord>(first, last);
  Push_block(list, std::move(record));
}

// True when cell 0 of rows 0 to 3, the run codes, exists.
inline bool Has_run_codes(const RowMatrix& matrix) {
  if (matrix.rows.size() < 4) return false;
  for (uint32_t r = 0; r < 4; ++r) {
    if (matrix.rows[r].empty()) return false;
  }
  return true;
}

// True when the read matrix's run codes ask for genotype mode: a genotype
// file whose blocks are partitioned before its haplotypes are estimated.
inline bool Genotype_mode(const RowMatrix& read) {
  return Has_run_codes(read) && runCode(read, kDataTypeRow) == 1 &&
         runCode(read, kGabrielOrderRow) == 1;
}

// True when rows 0..m-1 of the matrix exist with cells up to column n, and the
// weights cover m rows: the shape every block method reads.
inline bool Matrix_covers(const RowMatrix& working, const RowWeights& weights, uint32_t m,
                          uint32_t n) {
  if (!Has_run_codes(working) || working.rows.size() < m || weights.size() < m) return false;
  for (uint32_t r = 0; r < m; ++r) {
    if (working.rows[r].size() <= n) return false;
  }
  return true;
}

}  // namespace qm
