// The run driver: the program's only control flow.
#pragma once

#include "base/console.h"

namespace qm {

// Runs one analysis with the given arguments (argv[0] the program name) and
// returns the result code: 1 after a complete run, 0 when the input cannot be
// read or no partition exists, 2 when no SNP passes the minor-allele filter.
int Run_quillmark(int argc, char** argv, Console& console);

}  // namespace qm
