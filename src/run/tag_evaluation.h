// One number for the whole tag set: the haplotype entropy that the tags leave
// unexplained (the conditional entropy of the haplotype given its tags, in nats).
#pragma once

#include <cstdint>
#include <span>

#include "run/allele_matrix.h"
#include "run/console.h"

namespace qm {

// Entropy of the distribution given by the weights. Returns -1 after
// "wrong in Count_Entr!" when their total is below 0.0001.
float Count_Entr(std::span<const float> weights, Console& io);

// Entropy of the haplotypes over columns 1..n minus the entropy of the
// patterns over the tag columns; 0 when m or n is 0.
float Evaluate_tags(const RowMatrix& working, const RowWeights& weights, uint32_t m, uint32_t n,
                    std::span<const uint32_t> tags, Console& io);

}  // namespace qm
