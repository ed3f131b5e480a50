// Unphased genotypes as the readers hand them to the phasing stages: two
// allele rows per subject in one packed matrix, the subjects' identifiers and
// how each locus codes its alleles in the text it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/allele_matrix.h"
#include "model/snp_record.h"

namespace qm {

// Coding modes of a locus of a genotype text file, fixed by the first allele
// character met there that is not the missing code.
inline constexpr uint8_t kCodingUnknown = 0;  // no allele met at the locus yet
inline constexpr uint8_t kCodingNumeric = 1;  // the digits 0, 1 and 2
inline constexpr uint8_t kCodingLetters = 2;  // the letters A, C, G and T

// How one locus codes its alleles; the writers use it to print alleles back.
struct AlleleTable {
  uint8_t mode = kCodingUnknown;  // kCodingUnknown, kCodingNumeric or kCodingLetters
  char firstLetter = 0;           // letter coded 1; 0 until one is met
  char secondLetter = 0;          // letter coded 2; 0 until one is met
};
static_assert(sizeof(AlleleTable) == 3, "an allele table is three bytes");

struct GenotypeData {
  std::vector<std::string> identifiers;  // subject identifiers, in input order
  AlleleMatrix alleles;                  // rows 2k and 2k+1: subject k's two alleles (0, 1, 2), unphased
  std::vector<AlleleTable> tables;       // coding of every locus; numeric when the input has no letters
  SnpRecords snps;                       // one record per locus
  uint32_t subjectCount() const { return static_cast<uint32_t>(identifiers.size()); }
};

}  // namespace qm
