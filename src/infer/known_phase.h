// Phasing of a sample in which some samples come with their phase known: the
// known haplotypes are kept as they are and weigh in as known haplotypes
// while the other samples are phased.
#pragma once

#include <cstdint>
#include <span>

#include "infer/ligation_phasing.h"

namespace qm {

// How the samples still to be phased are phased.
enum class KnownPhaseMethod : uint8_t {
  kLigation,  // Phase_by_ligation with its default settings
  kWhole,     // Phase_whole_sample, the engine's single pass
};

// Phases the rows of the samples whose phase is not known against the
// haplotypes of those whose phase is. rows holds haplotype rows and genotype
// rows side by side; rowSample[i] is the sample of row i (samples in
// ascending order, the rows of one sample adjacent); known[s] is 1 when the
// rows of sample s are haplotypes (one or two of them), 0 when they are the
// two unordered alleles of a genotype. Each known haplotype enters the
// phasing as a subject homozygous for it, so that it is one fixed haplotype
// the EM cannot split (a known sample thus counts twice as many haplotypes
// as an unknown one, in the same proportions among themselves). The result's
// haplotypes have the rows of rows: a known row exactly as given (missing
// cells still missing), an unknown sample's two rows as phased; its list of
// haplotypes and frequencies is the phasing's. Returns ok with result
// filled, bad input when no sample is to be phased or the shapes disagree,
// out of memory when memory ran out.
Status Phase_with_known(const AlleleMatrix& rows, std::span<const uint32_t> rowSample,
                        std::span<const uint8_t> known, KnownPhaseMethod method,
                        PhasingResult& result);

}  // namespace qm
