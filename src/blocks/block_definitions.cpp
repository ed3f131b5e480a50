#include "blocks/block_definitions.h"

#include <array>

#include "blocks/confidence_blocks.h"
#include "blocks/coverage_blocks.h"
#include "blocks/fgt_blocks.h"
#include "blocks/mean_d_blocks.h"

namespace qm {

namespace {

bool Coverage(const BlockInput& in, BlockList& list) {
  return Partition_coverage(in.matrix, in.weights, in.params, in.evaluate, in.io, list,
                            in.positions, in.chromosomeRuns, in.evaluateStarts);
}

bool Mean_d(const BlockInput& in, BlockList& list) {
  list = Partition_meanD(in.matrix, in.weights, in.params, in.evaluate, in.genotype, in.io,
                         in.positions, in.chromosomeRuns);
  return true;
}

bool Confidence(const BlockInput& in, BlockList& list) {
  list = Partition_CL(in.matrix, in.weights, in.params, in.evaluate, in.genotype, in.io,
                      in.positions, in.chromosomeRuns);
  return true;
}

bool Four_gametes(const BlockInput& in, BlockList& list) {
  list = Partition_FGT(in.matrix, in.evaluate, in.io, Span_limit_of(in.params, in.positions, in.chromosomeRuns));
  return true;
}

constexpr std::array<BlockDefinitionEntry, 4> kDefinitions{{
    {BlockDefinition::kCoverage, "chromosome coverage", &Coverage},
    {BlockDefinition::kMeanDprime, "mean of pairwise |D'|", &Mean_d},
    {BlockDefinition::kGabriel, "confidence limits of pairwise |D'|", &Confidence},
    {BlockDefinition::kFourGamete, "no historical recombination (four gametes)", &Four_gametes},
}};

}  // namespace

std::span<const BlockDefinitionEntry> Block_definitions() { return kDefinitions; }

const BlockDefinitionEntry* Find_block_definition(BlockDefinition definition) {
  for (const BlockDefinitionEntry& entry : kDefinitions) {
    if (entry.definition == definition) return &entry;
  }
  return nullptr;
}

}  // namespace qm
