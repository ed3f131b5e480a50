// Reader of the haplotype data file: one haplotype per line, one allele
// character (0 to 3) per SNP, an optional tab-led header, optional labels
// ended by a tab, and "//" or an empty line ending the data.
#pragma once

#include <cstdint>
#include <string>

#include "run/allele_matrix.h"
#include "run/console.h"

namespace qm {

// Reads the file into rows 0..m-1 of the read matrix (cells 1..n), stores the
// count of cells coded 0 or 3 in cell 0 of row 0 and prints what it found.
// Returns false when the file cannot be opened ("can not open ... for input!"
// on the output stream) or when a data line holds a different number of
// alleles from the first one (a message naming the file and line on the
// error stream).
bool ReadHaplotypeFile(const std::string& fileName, RowMatrix& read, uint32_t& m, uint32_t& n,
                       Console& io);

}  // namespace qm
