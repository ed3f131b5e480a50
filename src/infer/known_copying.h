// Haplotype copying for a sample in which some samples come with their phase
// known: the unknown samples start from Phase_with_known's ligation and are
// then phased again by copying, the known haplotypes conditioning them as
// fixed haplotypes, never changed.
#pragma once

#include <cstdint>
#include <span>

#include "infer/copying_phasing.h"
#include "infer/known_phase.h"

namespace qm {

// As Phase_with_known (rows, rowSample and known alike), then the rounds of
// Copying_rounds over the unknown samples, every known row a fixed
// haplotype (its missing cells count as allele 1 when it is copied). morgans
// holds the genetic position of every column. The known rows stay exactly as
// given; the list holds the distinct rows of the result by their share.
// Returns Phase_with_known's status, with result untouched unless ok.
Status Phase_with_known_by_copying(const AlleleMatrix& rows,
                                   std::span<const uint32_t> rowSample,
                                   std::span<const uint8_t> known,
                                   std::span<const double> morgans,
                                   const CopyingSettings& settings, PhasingResult& result);

}  // namespace qm
