// Variants of a .bim that leave an allele unnamed (0 or .), as PLINK writes
// an allele it was not told: the calls of the .bed, not the names, tell
// whether the samples hold two alleles there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/snp_record.h"

namespace qm {

// True when a .bim's allele pair leaves one allele or both unnamed ("0",
// "." or empty) and any named one is a single base: a SNP whose calls are to
// be read before it is judged monomorphic.
bool Unnamed_allele_snp(std::string_view allele1, std::string_view allele2);

// The variants with an unnamed allele that the calls show to have two.
struct UnnamedAlleleTally {
  size_t count = 0;   // such variants kept
  std::string shown;  // the first few, "NAME at CHR:POS A1/A2" joined by "; "
};

// Counts one such variant kept in tally.
void Note_unnamed_allele(UnnamedAlleleTally& tally, const SnpRecord& variant);

// Returns the warning that tally's variants of bimName are kept with an
// allele unnamed, or an empty string when there is none.
std::string Unnamed_allele_warning(const UnnamedAlleleTally& tally, const std::string& bimName);

}  // namespace qm
