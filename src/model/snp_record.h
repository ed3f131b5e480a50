// What is known of one input SNP: the outputs name it by these, whatever
// format it was read from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

struct SnpRecord {
  std::string name;        // SNP name (an rs number, the header's name); empty when unknown
  std::string chromosome;  // chromosome name as the input writes it; empty when unknown
  int64_t position = 0;    // base-pair position, 1-based; 0 when unknown
  std::string allele1;     // text of allele 1 (VCF REF); empty when unknown
  std::string allele2;     // text of allele 2 (VCF ALT); empty when unknown
};

using SnpRecords = std::vector<SnpRecord>;

}  // namespace qm
