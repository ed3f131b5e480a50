// Reader of VCF and BCF files, plain or bgzipped, through htslib: the
// biallelic single-base records of the selected chromosome or region, the GT
// calls of the selected samples.
#pragma once

#include <ostream>
#include <string>

#include "io/sample_input.h"

namespace qm {

// Reads the file into result. REF is allele 1, ALT allele 2, '.' missing; a
// haploid call, a half-missing call and a call of more than two alleles are
// set missing and counted. With a chromosome or region the index beside the
// file (.tbi or .csi) is used when there is one, else the file is read
// through and filtered; both keep exactly the records whose POS lies in the
// selection. phased is set when every non-missing call of a kept sample is
// phased or homozygous (the order of two equal alleles carries nothing) and
// at least one call is phased.
// Returns false with a message naming the file on err when it cannot be
// opened or parsed, its header declares no GT field or no sample, no record
// lies in the selection, or the samples file names none of its samples.
bool Read_vcf(const std::string& fileName, const InputSelection& selection, SampleInput& result,
              std::ostream& err);

}  // namespace qm
