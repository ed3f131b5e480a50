// The run settings: process-wide thresholds and choices collected by the run
// driver from the command line and the prompts. Block methods and tag
// searches read the float thresholds from here; the integer choices reach
// them as run codes in the matrices.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

struct RunSettings {
  std::string inputName;          // input file name
  std::string resultDir;          // result directory text, as given after "!"
  bool hasResultDir = false;      // an argument beginning with "!" was given
  int32_t dataType = 0;           // 1 genotype file, 2 haplotype file; 0 not set
  int32_t blockDefinition = 0;    // 1..4; 0 not set
  int32_t gabrielOrder = 0;       // 1 blocks first, 2 phasing first; 0 not set
  int32_t missingMethod = 0;      // 1 window fill-in, 2 EM completion; 0 not set
  int32_t criterion = 0;          // 1 coverage, 2 diversity, 3 r square; 0 not set
  int32_t search = 0;             // 1 branch and bound, 2 greedy; 0 not set
  int32_t windowWidth = -1;       // window of the fill-in; -1 not set
  float commonThreshold = -1.0f;  // weight share that makes a haplotype common
  float minorThreshold = -1.0f;   // minor-allele frequency a SNP must exceed
  float meanLdThreshold = -1.0f;  // mean |D'| a block must keep
  float alpha = -1.0f;            // block threshold of the coverage definition
  float tagThreshold = -1.0f;     // share or score the tags must reach
  // Fixed constants of the confidence-limit definition.
  float cuStrong = 0.98f;         // upper limit a strong-LD pair must reach
  float clStrong = 0.7f;          // lower limit a strong-LD pair must reach
  float cuRecombination = 0.9f;   // upper limit below which a pair shows recombination
  float blockRatio = 19.0f;       // strong-LD pairs needed per recombination pair
};

// The settings of this process's run.
RunSettings& settings();

// Puts every setting back to its initial value (a new run in the same process).
void Reset_settings();

}  // namespace qm
