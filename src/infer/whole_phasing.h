// The whole-sample inference of genotypes held in memory: one run of the EM
// engine over every locus, exactly as the inference of a genotype file runs
// it, so that both interfaces phase the same data alike.
#pragma once

#include "infer/ligation_phasing.h"
#include "model/genotype_data.h"

namespace qm {

// Phases every subject of data over all its loci: the same instances, the
// same capacity plan, the same engine steps and the same choice of one
// assignment per subject (one draw of the process-wide generator each) as
// the inference of a genotype file. The haplotypes of frequency at least
// frequencyFloor are listed, largest first; the others are counted as
// dropped. Returns bad input when data has no subject or no locus, and
// out of memory when memory ran out.
Status Phase_whole_sample(const GenotypeData& data, double frequencyFloor,
                          PhasingResult& result);

}  // namespace qm
