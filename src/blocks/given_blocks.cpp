#include "blocks/given_blocks.h"

#include "blocks/block_method.h"

namespace qm {

bool Partition_given(const BlockInput& input, std::span<const ColumnRange> given,
                     BlockList& list) {
  const uint32_t n = input.matrix.snpCount();
  const bool genotypeMode = input.params.genotypeMode;
  if (!Weights_cover(input.matrix, input.weights) || !input.evaluate ||
      (genotypeMode && !input.genotype.estimateInBlock)) {
    input.io.err << "the given blocks can not be tagged: the block stage is incomplete"
                 << std::endl;
    return false;
  }
  uint32_t free = 1;  // first column after the blocks checked so far
  for (const ColumnRange& range : given) {
    if (range.first < free || range.last < range.first || range.last > n) {
      input.io.err << "the given blocks overlap, are out of order or leave the SNPs" << std::endl;
      return false;
    }
    free = range.last + 1;
  }
  uint32_t next = 1;  // first column not yet in a block
  BlockPreparer prepare;
  if (genotypeMode) {
    prepare = [&input](uint32_t first, uint32_t last) {
      input.genotype.estimateInBlock(first, last, input.matrix);
    };
  }
  for (const ColumnRange& range : given) {
    for (; next < range.first; ++next) Close_block(list, next, next, prepare, input.evaluate);
    Close_block(list, range.first, range.last, prepare, input.evaluate);
    next = range.last + 1;
  }
  for (; next <= n; ++next) Close_block(list, next, next, prepare, input.evaluate);
  return true;
}

}  // namespace qm
