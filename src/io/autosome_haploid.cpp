#include "io/autosome_haploid.h"

#include "base/counted.h"
#include "io/plink_chromosome.h"

namespace qm {

bool Holds_two_copies(std::string_view chromosome) {
  const std::string code = Plink_chromosome_code(chromosome);
  return code != "23" && code != "24" && code != "26";
}

std::string Autosome_haploid_warning(const AutosomeHaploidTally& tally,
                                     const std::string& fileName) {
  if (tally.calls == 0) return "";
  return fileName + ": " + Counted(tally.calls, "haploid call", "haploid calls") + " in " +
         Counted(tally.records, "record", "records") +
         " on chromosomes of two copies (the first at " + tally.firstPlace + "): " +
         (tally.calls == 1 ? "it is" : "each is") +
         " kept as one haplotype, the second missing; check the file if its samples are " +
         "diploid there";
}

}  // namespace qm
