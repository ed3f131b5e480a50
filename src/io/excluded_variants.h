// Variants a .bim or .map marks to be left out by a negative position, as
// PLINK reads that mark: skipped, and told in one warning.
#pragma once

#include <span>
#include <string>

#include "io/sample_input.h"

namespace qm {

// Returns the warning for the records of skipped left out as excluded (a
// negative position in listName): how many and the first three. Returns an
// empty string when none is.
std::string Excluded_variant_warning(std::span<const SkippedRecord> skipped,
                                     const std::string& listName);

}  // namespace qm
