// The four block definitions behind one table, so that a run reaches the one
// it was asked for by its name and every entry is called the same way.
#pragma once

#include <cstdint>
#include <span>

#include "blocks/block_method.h"
#include "blocks/block_params.h"
#include "model/allele_matrix.h"
#include "model/block_list.h"
#include "model/weights.h"
#include "base/stage_observer.h"

namespace qm {

// What every block definition is handed. Genotype mode phases each block's
// columns of the matrix in place once the block is fixed.
struct BlockInput {
  AlleleMatrix& matrix;              // the working matrix, kept SNPs only
  const RowWeights& weights;         // one weight per row
  const BlockParams& params;         // the settings of the block stage
  const StretchEvaluator& evaluate;  // the tag selection of a stretch
  const GenotypeSeam& genotype;      // the genotype-mode calls; may be empty outside genotype mode
  StageObserver& io;                       // progress lines and pauses
  std::span<const int64_t> positions = {};  // positions[c - 1]: base-pair position of working column c; empty when unknown
  std::span<const uint32_t> chromosomeRuns = {};  // chromosomeRuns[c - 1]: chromosome run of working column c; empty when one run
  const BatchEvaluator* evaluateStarts = nullptr;  // the coverage definition's stretches of one end SNP at once; null: one by one
};

// Partitions the matrix into `list`; false when no partition exists.
using BlockPartition = bool (*)(const BlockInput& input, BlockList& list);

struct BlockDefinitionEntry {
  BlockDefinition definition = BlockDefinition::kGabriel;  // the definition the entry cuts by
  const char* name = "";             // what the definition calls a block
  BlockPartition partition = nullptr;
};

// The four definitions, in the order of the prompting face's codes 1..4.
std::span<const BlockDefinitionEntry> Block_definitions();

// The entry of a definition, or null for one outside the table (PLINK's
// rule, which finds its own blocks).
const BlockDefinitionEntry* Find_block_definition(BlockDefinition definition);

}  // namespace qm
