// What the block definitions need to know of a run's settings, decided before
// the partition starts.
#pragma once

#include <cstdint>

#include "model/analysis_choices.h"

namespace qm {

struct BlockParams {
  BlockDefinition definition = BlockDefinition::kGabriel;  // which entry of the definitions' table cuts the blocks
  float alpha = 0.8f;             // share the common haplotypes must cover (definition 1), adjusted as used
  float commonThreshold = 0.05f;  // weight share that makes a haplotype common (definition 1)
  float meanLdThreshold = 0.8f;   // mean |D'| a block must keep (definition 2), adjusted as used
  bool evaluatorDecides = false;  // the tag selection applies the coverage rule itself (definition 1)
  bool regroupMissing = false;    // missing alleles were found and left in place: rows are regrouped (definition 1)
  bool genotypeMode = false;      // rows are unphased genotype pairs; each block is phased once fixed (definitions 2, 3)
  uint32_t maxSpanKb = 0;         // longest block in kilobases (last - first position); 0 no limit; needs positions
  uint32_t maxSpanSnps = 0;       // most SNPs in a block; 0 no limit
  uint32_t threadCount = 1;       // threads scanning the coverage definition's stretches ahead side by side (with a batch evaluator)
};

}  // namespace qm
