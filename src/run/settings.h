// The run settings: every choice and threshold of one run, as plain values.
// The command line is read into them, the prompts fill what is still
// missing, and each stage is handed the small parameter set it needs.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

struct RunSettings {
  std::string inputName;          // input file name
  std::string resultDir;          // result directory text, as given after "!"
  bool hasResultDir = false;      // an argument beginning with "!" was given
  int32_t dataType = 0;           // 1 genotype file, 2 haplotype file; 0 not set
  int32_t blockDefinition = 0;    // 1 coverage, 2 mean |D'|, 3 confidence limits, 4 four gametes; 0 not set
  int32_t gabrielOrder = 0;       // 1 blocks first, 2 phasing first; 0 not set
  int32_t missingMethod = 0;      // 1 window fill-in, 2 EM completion, other codes leave alleles missing; 0 not set
  int32_t criterion = 0;          // 1 coverage, 2 diversity, 3 r square; 0 not set
  int32_t search = 0;             // 2 greedy, other codes branch and bound; 0 not set
  int32_t windowWidth = -1;       // window of the fill-in; -1 not set
  float commonThreshold = -1.0f;  // weight share that makes a haplotype common; -1 not set
  float minorThreshold = -1.0f;   // minor-allele frequency a SNP must exceed; -1 not set
  float meanLdThreshold = -1.0f;  // mean |D'| a block must keep, as used; -1 not set
  bool meanLdGiven = false;       // -L was given
  float meanLdAsGiven = -1.0f;    // the value of -L as written, for the report
  float alpha = -1.0f;            // block threshold (definition 1; the report's Alpha); -1 not set
  float tagThreshold = -1.0f;     // share or score the tags must reach; -1 not set
};

}  // namespace qm
