// The settings the stages of a run take, typed: the long face fills them
// from its options (Analyse), the prompting face translates its number
// codes into them where it hands them on (src/run/stage_codes.h).
#pragma once

#include <cstdint>
#include <string>

#include "model/analysis_choices.h"

namespace qm {

struct StageSettings {
  std::string inputName;      // the input file, as named
  std::string outputStem;     // what the name of every file the stages write begins with
  bool genotypeFile = false;  // a genotype file (otherwise a haplotype file)
  BlockDefinition blocks = BlockDefinition::kGabriel;  // the definition cutting the blocks (PLINK's rule: as gabriel for the rest of the run)
  PhaseOrder order = PhaseOrder::kWholeFirst;          // genotypes: blocks cut before (phased block by block) or after the whole-sample phasing
  MissingMethod missing = MissingMethod::kWindow;      // how missing alleles are filled
  int32_t windowWidth = 10;                            // SNPs each side of the window fill-in
  TagCriterion tags = TagCriterion::kCoverage;         // coverage, diversity, r square, capture or none (pairwise: coverage first)
  TagSearch search = TagSearch::kExact;                // branch and bound or greedy
  float minorThreshold = 0.05f;                        // minor-allele frequency a SNP must exceed, adjusted as used
  float commonThreshold = 0.05f;                       // weight share that makes a haplotype common, adjusted as used
  float meanLdThreshold = 0.8f;                        // mean |D'| a block must keep, adjusted as used
  float alpha = 0.8f;                                  // block threshold (coverage; the report's Alpha), adjusted as used
  float tagThreshold = 0.8f;                           // share or score the tags must reach, adjusted as used
};

}  // namespace qm
