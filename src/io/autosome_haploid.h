// Haploid calls on a chromosome of two copies: kept as one haplotype, as on
// X, but told, since a diploid sample called haploid on an autosome is more
// often a fault of the file than a fact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// True for a chromosome every sample holds two copies of: any but X, Y and
// MT by PLINK's codes (XY, the pseudo-autosomal part, holds two).
bool Holds_two_copies(std::string_view chromosome);

// The haploid calls met on chromosomes of two copies.
struct AutosomeHaploidTally {
  uint64_t calls = 0;       // haploid calls
  uint64_t records = 0;     // records holding them
  std::string firstPlace;   // CHR:POS of the first such record
};

// Returns the warning for tally's calls in fileName, or an empty string when
// there is none.
std::string Autosome_haploid_warning(const AutosomeHaploidTally& tally,
                                     const std::string& fileName);

}  // namespace qm
