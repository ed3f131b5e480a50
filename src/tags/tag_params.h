// What the tag searches need to know of a run's settings, decided before the
// partition starts.
#pragma once

#include <cstdint>

namespace qm {

struct TagParams {
  int32_t criterion = 1;            // 1 haplotype coverage, 2 diversity, 3 r square
  int32_t search = 1;               // 2 greedy, any other code branch and bound
  float tagThreshold = 0.8f;        // share or score the tags must reach, adjusted as used
  float commonThreshold = 0.05f;    // weight share that makes a haplotype common (coverage definition)
  bool coverageDefinition = false;  // blocks are defined by coverage: a failed search means "not a block"
};

}  // namespace qm
