// The seams through which the block methods reach the tag searches and the
// genotype-mode estimation, so that every block definition has one body
// whatever criterion or data route the run uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "model/allele_matrix.h"
#include "model/block_list.h"
#include "model/weights.h"

namespace qm {

// Tag selection of a stretch first..last: a new record, or null when the stretch is not a block.
using StretchEvaluator = std::function<std::unique_ptr<BlockRecord>(uint32_t first, uint32_t last)>;

// The genotype-mode calls (rows that are unphased genotype pairs).
struct GenotypeSeam {
  std::function<float(const AlleleMatrix& working, const RowWeights& weights, uint32_t a, uint32_t b)> countDGeno;  // |D'| of two SNPs
  std::function<bool(uint32_t first, uint32_t last, AlleleMatrix& working)> estimateInBlock;  // phases a block's columns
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

// True when the weights cover every row of the matrix: the shape every block
// method reads.
inline bool Weights_cover(const AlleleMatrix& working, const RowWeights& weights) {
  return weights.size() >= working.haplotypeCount();
}

}  // namespace qm
