#include "io/excluded_variants.h"

#include <cstddef>

namespace qm {

std::string Excluded_variant_warning(std::span<const SkippedRecord> skipped,
                                     const std::string& listName) {
  // A few show the kind; the snps table lists them all.
  constexpr size_t kShown = 3;
  size_t count = 0;
  std::string shown;
  for (const SkippedRecord& record : skipped) {
    if (record.reason != SkipReason::kExcluded) continue;
    ++count;
    if (count > kShown) continue;
    shown += count == 1 ? " (" : ", ";
    if (!record.name.empty()) shown += record.name + " at ";
    shown += record.chromosome + ":" + std::to_string(record.position);
  }
  if (count == 0) return "";
  if (count > kShown) shown += ", ...";
  shown += ")";
  return std::to_string(count) + (count == 1 ? " variant of " : " variants of ") + listName +
         (count == 1 ? " has" : " have") +
         " a negative position, PLINK's mark of a variant to leave out: " +
         (count == 1 ? "it is" : "they are") + " left out" + shown +
         ", marked excluded in the snps table";
}

}  // namespace qm
