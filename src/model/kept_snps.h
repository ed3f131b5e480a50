// The SNPs that passed the minor-allele filter: for every column of the
// working matrix, which input SNP it is and what is known of it.
#pragma once

#include <cstdint>
#include <vector>

#include "model/snp_record.h"

namespace qm {

struct KeptSnps {
  std::vector<uint32_t> inputNumbers;  // inputNumbers[j - 1]: input SNP number (1-based) of working column j
  SnpRecords records;                  // records[j - 1]: the record of that input SNP
  uint32_t count() const { return static_cast<uint32_t>(inputNumbers.size()); }
  // Input SNP number of working column j (1..count).
  uint32_t input(uint32_t column) const { return inputNumbers[column - 1]; }
};

}  // namespace qm
