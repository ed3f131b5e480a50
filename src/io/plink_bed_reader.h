// Reader of PLINK binary filesets (PREFIX.bed, .bim, .fam) in SNP-major
// order, the calls of the selected samples at the selected variants.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "io/sample_input.h"

namespace qm {

// Reads PREFIX.bed with PREFIX.bim and PREFIX.fam into result (phased is
// false: the rows are genotype alleles). Allele 1 is the .bim's fifth column,
// allele 2 its sixth; samples are named by their IID; the chromosome and
// region filter goes by the .bim. Returns false with a message naming the
// file when a file cannot be read or a side file has a malformed line, the
// .bed does not start with the magic bytes 0x6c 0x1b, is sample-major (third
// byte 0), is cut short or its length does not fit the .bim and .fam counts,
// no variant lies in the selection, or the samples file names none of the
// .fam's samples.
// The .bed is read by up to `threads` threads (at least one), each a
// contiguous run of the used variants in reads of about chunkBytes (whole
// variants, at least one a read; a run is given a thread only when it holds
// that many bytes); the result does not depend on either.
bool Read_plink_bed(const std::string& prefix, const InputSelection& selection,
                    SampleInput& result, std::ostream& err, unsigned threads = 1,
                    size_t chunkBytes = size_t{1} << 20);

}  // namespace qm
