// Records that repeat one read before them: the first is used and the
// repeats left out, which the user is told in one warning, whatever the
// input's format.
#pragma once

#include <span>
#include <string>

#include "io/sample_input.h"

namespace qm {

// Returns the warning for the records of skipped left out as duplicates:
// how many, that the first of each is used, and the first three (name,
// place and alleles). Returns an empty string when none is.
std::string Repeated_record_warning(std::span<const SkippedRecord> skipped);

}  // namespace qm
