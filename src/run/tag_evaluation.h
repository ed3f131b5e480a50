// One number for the whole tag set: the haplotype entropy that the tags leave
// unexplained (the conditional entropy of the haplotype given its tags, in nats).
#pragma once

#include <cstdint>
#include <span>

#include "model/allele_matrix.h"
#include "model/weights.h"
#include "base/console.h"

namespace qm {

// Entropy of the distribution given by the weights. Returns -1 after
// "wrong in Count_Entr!" when their total is below 0.0001.
float Count_Entr(std::span<const float> weights, Console& io);

// Entropy of the haplotypes over all columns minus the entropy of the
// patterns over the tag columns; 0 when the matrix is empty.
float Evaluate_tags(const AlleleMatrix& working, const RowWeights& weights,
                    std::span<const uint32_t> tags, Console& io);

}  // namespace qm
