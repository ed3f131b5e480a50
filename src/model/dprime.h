// |D'| of two SNPs from the frequencies of their four two-locus haplotypes,
// in the single-precision steps the block definitions were cut by, for the
// genotype route's pairs (src/infer/two_locus.h) and the pair measures of
// the tables and pictures (src/blocks/pair_ld.h) alike.
#pragma once

#include <cmath>

namespace qm {

// D and |D'| of one SNP pair.
struct DprimeSteps {
  float d = 0.0f;       // f11 f22 - f12 f21
  float dprime = 0.0f;  // |D / Dmax|; 0 when Dmax < 0.0001
};

// D of the frequencies f11, f12, f21, f22 (allele 1 or 2 at the first SNP,
// then at the second), measured against the largest value of its own sign
// that the allele frequencies allow. Every step is a float product or sum,
// so that any caller gets the same bits.
inline DprimeSteps Dprime_steps(float f11, float f12, float f21, float f22) {
  DprimeSteps steps;
  steps.d = f11 * f22 - f12 * f21;
  float dMax = 0.0f;
  if (steps.d > 0.0f) {
    const float left = (f11 + f12) * (f12 + f22);
    const float right = (f11 + f21) * (f21 + f22);
    dMax = left < right ? left : right;
  } else {
    const float left = (f11 + f12) * (f11 + f21);
    const float right = (f12 + f22) * (f21 + f22);
    dMax = left < right ? left : right;
  }
  // Below this bound a SNP is (nearly) monomorphic and D' means nothing.
  if (dMax >= 0.0001) steps.dprime = std::fabs(steps.d / dMax);
  return steps;
}

}  // namespace qm
