// Reader of PLINK text filesets (PREFIX.ped, .map): one line a sample, six
// leading fields, then two allele fields a variant.
#pragma once

#include <ostream>
#include <string>

#include "io/sample_input.h"

namespace qm {

// Reads PREFIX.ped with PREFIX.map into result (phased is false). "0" is a
// missing allele; a call with one allele missing is set missing and counted.
// At a variant whose alleles are all the digits 1 and 2 the digit is the
// code; elsewhere allele 1 is the first non-missing allele met among the
// kept samples and allele 2 the other, as the genotype text file codes
// letters. A variant with a third allele is skipped as multiallelic, one with
// an allele of more than one character (or '-', 'I', 'D') as an indel.
// Samples are named by IID; the chromosome and region filter goes by the
// .map. Returns false with a message naming the file (and line) when a file
// cannot be read, a line is malformed or has a number of fields that does
// not fit the .map, no variant lies in the selection, or the samples file
// names none of the samples.
bool Read_plink_ped(const std::string& prefix, const InputSelection& selection,
                    SampleInput& result, std::ostream& err);

}  // namespace qm
