/*
 * Builds one warning sentence about the input records skipped as duplicates, passing over other
 * skip reasons and returning an empty string when there are none.
 */
#include "engine/repeated_records.h"

#include <cstddef>

namespace qm {

std::string Repeated_record_warning(std::span<const SkippedRecord> skipped) {
  // A few show the kind of repeat; the snps table lists them all.
  constexpr size_t kShown = 3;
  size_t count = 0;
  std::string shown;
  for (const SkippedRecord& record : skipped) {
    if (record.reason != SkipReason::kDuplicate) continue;
    ++count;
    // Counting goes on past the limit so the total stays right: five repeats give "5 records
    // repeat", three examples and then "; ...".
    if (count > kShown) continue;
    shown += count == 1 ? " (" : "; ";
    if (!record.name.empty()) shown += record.name + " at ";
    shown += record.chromosome + ":" + std::to_string(record.position) + " " + record.allele1 +
             "/" + record.allele2;
  }
  if (count == 0) return "";
  if (count > kShown) shown += "; ...";
  shown += ")";
  return std::to_string(count) + (count == 1 ? " record repeats" : " records repeat") +
         " a SNP read before (the same place and alleles, or the same name): the first is used " +
         "and the " + (count == 1 ? "repeat is" : "repeats are") + " left out" + shown +
         ", marked duplicate in the snps table";
}

}  // namespace qm
