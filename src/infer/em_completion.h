// Completion of missing alleles in haplotype rows by EM: each row stands for
// a subject carrying two copies of it, every missing allele splits its
// candidates into an allele-1 and an allele-2 completion, and each row takes
// its most probable completion.
#pragma once

#include <cstdint>
#include <string>

#include "model/allele_matrix.h"
#include "base/stage_observer.h"

namespace qm {

// Completes the missing alleles (code 0) of every row of the read matrix into
// the working matrix; any other code, 3 included, is carried unchanged.
// Writes the completed rows to the file outputName, one line of digits per
// row and "//". Returns true when the working matrix holds the completed
// rows. Returns false, with the working matrix unchanged, after "wrong in
// Handle_missing2!" (error stream) when the two matrices differ in shape, "Insufficient memory"
// (error stream) when the engine runs out of memory or there is no row,
// "Error opening output file" (error stream) when the file cannot be written,
// or "\nwrong in Handle_missing2!\n" (output stream) when the writer did not
// write one line per row.
bool Handle_missing2(const AlleleMatrix& read, AlleleMatrix& working,
                     const std::string& outputName, StageObserver& observer);

}  // namespace qm
