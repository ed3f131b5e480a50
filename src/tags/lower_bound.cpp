#include "tags/lower_bound.h"

#include <climits>
#include <vector>

namespace qm {

namespace {

// The cells that the search asks for most, 2 <= k <= 30 and k + 1 <= a <= 31,
// computed once in the process: cell (k, a) at (k - 2) * 31 + (a - 1).
constexpr uint32_t kTableLargestK = 30;
constexpr uint32_t kTableLargestGroup = 31;

const std::vector<int32_t>& Small_cells() {
  static const std::vector<int32_t> cells = [] {
    std::vector<int32_t> table(static_cast<size_t>(kTableLargestK - 1) * kTableLargestGroup, -1);
    for (uint32_t k = 2; k <= kTableLargestK; ++k) {
      for (uint32_t a = k + 1; a <= kTableLargestGroup; ++a) {
        table[static_cast<size_t>(k - 2) * kTableLargestGroup + (a - 1)] = Dyna_closed_form(a, k);
      }
    }
    return table;
  }();
  return cells;
}

}  // namespace

int32_t Dyna_closed_form(uint32_t a, uint32_t k) {
  if (a == 0) return 0;
  if (k < 32 && static_cast<uint64_t>(a) > (uint64_t{1} << k)) return -1;
  // Take whole weight classes of k-bit vectors, lightest first: C(k, w)
  // vectors of weight w each, until a vectors are taken.
  uint64_t remaining = a;
  uint64_t total = 0;
  uint64_t classSize = 1;  // C(k, w)
  for (uint64_t w = 0; w <= k && remaining > 0; ++w) {
    const uint64_t taken = classSize < remaining ? classSize : remaining;
    total += taken * w;
    remaining -= taken;
    if (remaining == 0) break;
    // classSize < remaining < 2^32 here and k - w < 2^32, so no overflow; the
    // product is always divisible by w + 1.
    classSize = classSize * (k - w) / (w + 1);
  }
  return total > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(total);
}

std::string Dyna_table_name(uint32_t k) {
  return "dyna_table" + std::to_string((k / 10) * 10) + ".txt";
}

int32_t Find_dynaF(uint32_t a, uint32_t k) {
  // Large groups: the closed form is the exact minimum there too, so the
  // search keeps its full pruning strength whatever the group size.
  if (a > 31) return Dyna_closed_form(a, k);
  if (k == 0) return 0;
  if (a == 0) return 0;
  // a <= k: a - 1 SNPs, each splitting one row off, is the least there is.
  if (a <= k) return static_cast<int32_t>(a) - 1;
  if (k < 32 && a > (uint32_t{1} << k)) return -1;
  if (k == 1) return 1;
  // Here 2 <= k <= 30 and k + 1 <= a <= 31.
  if (k <= kTableLargestK) return Small_cells()[static_cast<size_t>(k - 2) * kTableLargestGroup + (a - 1)];
  return Dyna_closed_form(a, k);
}

}  // namespace qm
