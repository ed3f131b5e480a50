// Founders only for --blocks plink, as PLINK's --blocks counts them: the
// rows of the samples whose .fam (or .ped) line names no parent give the
// minor-allele frequencies of the filter and the pair tables of the rule.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "model/allele_matrix.h"
#include "engine/analysis_settings.h"

namespace qm {

// One flag a row (rows 2k and 2k + 1 for sample k of sampleIds), 1 for a
// founder's rows, when the options ask for --blocks plink on a PLINK
// fileset one of whose samples has a parent named; left empty otherwise
// (every row counts). rowCount is the input's rows. Returns false after a
// message naming the file when its sample lines cannot be read or fewer
// than two of its samples are founders.
bool Plink_founder_rows(const EngineSettings& o, const std::vector<std::string>& sampleIds,
                        uint32_t rowCount, std::vector<uint8_t>& founderRows, std::ostream& err);

// The rows of matrix whose flag is 1, in order.
AlleleMatrix Founder_rows_of(const AlleleMatrix& matrix, std::span<const uint8_t> founderRows);

// The called-allele counts of every column (as the filter reads them, an
// unphased heterozygote one of each allele) over the founders' rows alone.
std::vector<std::array<uint32_t, 4>> Founder_called_counts(const AlleleMatrix& matrix,
                                                           std::span<const uint8_t> founderRows,
                                                           uint32_t threads);

}  // namespace qm
