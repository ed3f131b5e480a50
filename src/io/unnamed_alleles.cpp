#include "io/unnamed_alleles.h"

namespace qm {

namespace {

bool Is_unnamed(std::string_view allele) { return allele.empty() || allele == "0" || allele == "."; }

// One character that stands for a base, not PLINK's deletion marks.
bool Is_base(std::string_view allele) {
  return allele.size() == 1 && allele != "-" && allele != "I" && allele != "D";
}

}  // namespace

bool Unnamed_allele_snp(std::string_view allele1, std::string_view allele2) {
  if (!Is_unnamed(allele1) && !Is_unnamed(allele2)) return false;
  return (Is_unnamed(allele1) || Is_base(allele1)) && (Is_unnamed(allele2) || Is_base(allele2));
}

void Note_unnamed_allele(UnnamedAlleleTally& tally, const SnpRecord& variant) {
  // A few show the kind; the snps table lists them all.
  constexpr size_t kShown = 3;
  ++tally.count;
  if (tally.count > kShown) return;
  if (tally.count > 1) tally.shown += "; ";
  if (!variant.name.empty()) tally.shown += variant.name + " at ";
  tally.shown += variant.chromosome + ":" + std::to_string(variant.position) + " " +
                 variant.allele1 + "/" + variant.allele2;
}

std::string Unnamed_allele_warning(const UnnamedAlleleTally& tally, const std::string& bimName) {
  if (tally.count == 0) return "";
  return std::to_string(tally.count) + (tally.count == 1 ? " variant" : " variants") + " of " +
         bimName + (tally.count == 1 ? " names" : " name") +
         " an allele 0 or '.' (unknown) while the calls of the .bed hold two alleles: " +
         (tally.count == 1 ? "it is" : "they are") +
         " kept, the unknown allele written as the .bim writes it (" + tally.shown +
         (tally.count > 3 ? "; ...)" : ")");
}

}  // namespace qm
