// A count with its noun in the number the count takes, for messages and
// notes: "1 SNP", "2 SNPs", "0 SNPs".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Returns the count, a space and one when the count is 1, else many.
inline std::string Counted(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace qm
