// The whole-sample haplotype inference run: phases every subject of a
// genotype data file over all its loci with the EM engine and writes the
// haplotype frequency file and the haplotype assignment file.
#pragma once

#include <string>

#include "model/allele_matrix.h"
#include "model/snp_record.h"
#include "base/stage_observer.h"

namespace qm {

// Memory budget of the capacity estimate, in MB.
inline constexpr double kInferenceBudgetMb = 500.0;
// Bytes per locus of the capacity estimate: 3 for the allele table, 4 for the
// reference to the locus name and 128 for the name text (a name of up to 127
// characters and its terminator). Longer names are kept whole all the same;
// the store grows when a locus needs more slots than planned.
inline constexpr double kInferenceBytesPerLocus = 3.0 + 4.0 + 128.0;

// Reads the genotype file inputName, phases it and writes the frequency file
// (when frequencyName is not empty) and then the assignment file (when
// assignmentName is not empty), printing the run's lines on io.out. Returns 0
// when the files were written, 1 on any failure, after a message on io.err:
// the input cannot be opened ("Couldn't open input file"), a record is cut
// off ("Exiting on data input error"), no subject was read ("No subject read
// from input file"), memory ran out ("Insufficient memory"), or an output
// file cannot be opened or written ("Error opening output file", "Error
// writing output file").
int Infer_haplotypes(const std::string& inputName, const std::string& frequencyName,
                     const std::string& assignmentName, StageObserver& observer);

// The same run, which on success also hands over what the assignment file
// holds: the two haplotypes of every subject's chosen assignment (rows 2i and
// 2i+1; no row when the file has no locus) and one record per locus named by
// the first line of the input.
int Infer_haplotypes(const std::string& inputName, const std::string& frequencyName,
                     const std::string& assignmentName, StageObserver& observer, AlleleMatrix& haplotypes,
                     SnpRecords& snps);

}  // namespace qm
