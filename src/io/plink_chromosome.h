// Chromosome names as PLINK reads them: X and 23, Y and 24, XY and 25, MT
// and 26 are one chromosome each. (A "chr" prefix stays part of the name:
// --chr chr22 on a .bim of 22 is refused, listing the names there are.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/sample_input.h"

namespace qm {

// Returns PLINK's code of a chromosome name, a "chr" before it (any case)
// passed over: a number without its leading zeros, X, Y, XY and M or MT (any
// case) as 23, 24, 25 and 26; any other name as it is.
std::string Plink_chromosome_code(std::string_view name);

// Returns filter.passes(chromosome, position) with the chromosome of the
// filter and the record compared by their PLINK codes, so that --chr X
// keeps the variants a .bim writes as 23, as plink1.9's --chr does.
bool Passes_plink_filter(const RecordFilter& filter, std::string_view chromosome,
                         int64_t position);

}  // namespace qm
