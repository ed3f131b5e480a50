#include "io/plink_ped_reader.h"
#include "io/excluded_variants.h"
#include "base/counted.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "io/plink_files.h"
#include "io/memory_advice.h"
#include "io/plink_chromosome.h"
#include "io/plink_record_order.h"

namespace qm {

namespace {

constexpr size_t kLeadingFields = 6;  // family, sample, father, mother, sex, phenotype
constexpr uint8_t kThirdAllele = 3;   // a call of an allele beyond the first two met

// The alleles met at one selected variant so far.
struct VariantAlleles {
  std::string first;        // first allele met; empty until one is
  std::string second;       // the other allele; empty until one is
  bool third = false;       // a third allele was met
  bool notSingle = false;   // an allele that is no single base was met
};

uint8_t Code_allele(std::string_view allele, VariantAlleles& alleles) {
  if (allele == "0") return kMissingAllele;
  if (allele.size() != 1 || allele == "-" || allele == "I" || allele == "D") {
    alleles.notSingle = true;
  }
  if (alleles.first.empty()) alleles.first = allele;
  if (allele == alleles.first) return kAllele1;
  if (alleles.second.empty()) alleles.second = allele;
  if (allele == alleles.second) return kAllele2;
  alleles.third = true;
  return kThirdAllele;
}

}  // namespace

bool Read_plink_ped(const std::string& prefix, const InputSelection& selection,
                    SampleInput& result, std::ostream& err) {
  RecordFilter filter;
  if (!Make_record_filter(selection, filter, err)) return false;
  const std::string pedName = prefix + ".ped";
  const std::string mapName = prefix + ".map";
  SnpRecords variants;
  if (!Read_map(mapName, variants, err)) return false;
  std::vector<size_t> selected;  // indexes of the variants in the selection
  for (size_t v = 0; v < variants.size(); ++v) {
    if (!filter.active() || Passes_plink_filter(filter, variants[v].chromosome, variants[v].position)) {
      selected.push_back(v);
    }
  }
  if (selected.empty()) {
    err << mapName << ": no variant in " << filter.describe() << std::endl;
    Print_chromosomes(variants, mapName, filter, err);
    return false;
  }

  errno = 0;
  std::ifstream ped(pedName);
  if (!ped) {
    err << "can not open " << pedName << ": " << std::strerror(errno ? errno : ENOENT)
        << std::endl;
    return false;
  }
  // The samples file is read first so that only the kept lines are held.
  std::vector<std::string> listed;
  if (!selection.samplesFile.empty() && !Read_sample_list(selection.samplesFile, listed, err)) {
    return false;
  }
  const std::unordered_set<std::string> wanted(listed.begin(), listed.end());

  const size_t fieldCount = kLeadingFields + 2 * variants.size();
  std::vector<std::string> ids;                    // every sample of the file
  std::vector<uint64_t> idLines;                   // the line of each sample
  // Codes of the kept samples, packed as the matrix is: rows 2k and 2k+1 for
  // kept sample k, a column per selected variant (a third allele fits in the
  // two bits too). A byte a code would hold four times the matrix.
  AlleleMatrix called;
  std::vector<VariantAlleles> alleles(selected.size());
  uint64_t halfMissing = 0;
  std::vector<uint8_t> firstCodes;   // first allele's code of each selected variant, one line
  std::vector<uint8_t> secondCodes;  // second allele's code of each selected variant, one line
  std::string line;
  uint64_t lineNumber = 0;
  while (std::getline(ped, line)) {
    ++lineNumber;
    const std::vector<std::string_view> fields = Split_fields(line);
    if (fields.empty()) continue;
    if (fields.size() != fieldCount) {
      err << pedName << " line " << lineNumber << ": " << fields.size() << " fields where "
          << fieldCount << " are expected (6 + 2 for each of the "
          << Counted(variants.size(), "variant", "variants") << " of " << mapName << ")"
          << std::endl;
      return false;
    }
    ids.emplace_back(fields[1]);
    idLines.push_back(lineNumber);
    if (!wanted.empty() && wanted.count(ids.back()) == 0) continue;
    firstCodes.assign(selected.size(), kMissingAllele);
    secondCodes.assign(selected.size(), kMissingAllele);
    for (size_t s = 0; s < selected.size(); ++s) {
      const std::string_view a = fields[kLeadingFields + 2 * selected[s]];
      const std::string_view b = fields[kLeadingFields + 2 * selected[s] + 1];
      if ((a == "0") != (b == "0")) {
        ++halfMissing;
        continue;
      }
      firstCodes[s] = Code_allele(a, alleles[s]);
      secondCodes[s] = Code_allele(b, alleles[s]);
    }
    called.appendRow(firstCodes);
    called.appendRow(secondCodes);
  }
  if (ped.bad()) {
    err << pedName << ": read error" << std::endl;
    return false;
  }
  if (!Check_unique_samples(ids, idLines, pedName, err)) return false;
  std::vector<bool> keep;
  SampleInput input;
  if (!Choose_samples(ids, selection, pedName, keep, input, err)) return false;

  const uint32_t keptCount = called.haplotypeCount() / 2;
  input.alleles = AlleleMatrix(2 * keptCount, 0);
  input.alleles.reserveColumns(static_cast<uint32_t>(selected.size()));
  Advise_large_pages(input.alleles.reservedStorage());
  input.halfMissingCalls = halfMissing;
  // The alleles of each selected record, known now that every line is read,
  // and whether it is used; a record listed twice is used the first time.
  SnpRecords records;                 // the selected records with their alleles
  records.reserve(selected.size());
  std::vector<uint8_t> usable(selected.size(), 0);  // no third allele, none longer than a base
  std::vector<uint8_t> swapped(selected.size(), 0); // allele codes 1 and 2 trade places
  for (size_t s = 0; s < selected.size(); ++s) {
    records.push_back(std::move(variants[selected[s]]));
    VariantAlleles& met = alleles[s];
    if (met.third || met.notSingle || records[s].position < 0) continue;
    usable[s] = 1;
    // Digits 1 and 2 are codes, not letters: "2" met first is still allele 2,
    // as in the genotype text file.
    const bool swap = met.first == "2" && (met.second.empty() || met.second == "1");
    if (swap) std::swap(met.first, met.second);
    if (swap && met.first.empty()) met.first = "1";
    swapped[s] = swap ? 1 : 0;
    records[s].allele1 = met.first;
    records[s].allele2 = met.second;
  }
  std::vector<size_t> all(records.size());  // every record of records, in order
  for (size_t s = 0; s < all.size(); ++s) all[s] = s;
  bool sorted = false;
  const std::vector<size_t> order = Plink_record_order(records, all, sorted);
  const std::vector<uint8_t> duplicate = Mark_duplicate_records(records, all, order, usable);
  if (sorted) input.reorderedList = mapName;

  std::vector<uint8_t> column(2 * static_cast<size_t>(keptCount));
  for (const size_t s : order) {
    const uint32_t recordNumber = static_cast<uint32_t>(s + 1);
    SnpRecord& variant = records[s];
    const VariantAlleles& met = alleles[s];
    if (variant.position < 0) {
      Add_skipped(input, recordNumber, variant, SkipReason::kExcluded);
      continue;
    }
    if (met.third) {
      Add_skipped(input, recordNumber, variant, SkipReason::kMultiallelic);
      continue;
    }
    if (met.notSingle) {
      // Two alleles of one length above one base are an mnp, as in a VCF.
      SkipReason reason = SkipReason::kIndel;
      const bool mnp = Allele_pair_skip(met.first, met.second, reason) && reason == SkipReason::kMnp;
      Add_skipped(input, recordNumber, variant, mnp ? SkipReason::kMnp : SkipReason::kIndel);
      continue;
    }
    if (duplicate[s] != 0) {
      Add_skipped(input, recordNumber, variant, SkipReason::kDuplicate);
      continue;
    }
    const bool swap = swapped[s] != 0;
    for (uint32_t k = 0; k < keptCount; ++k) {
      for (uint32_t c = 0; c < 2; ++c) {
        uint8_t code = called.cell(2 * k + c, static_cast<uint32_t>(s + 1));
        if (swap && code != kMissingAllele) code = code == kAllele1 ? kAllele2 : kAllele1;
        column[2 * k + c] = code;
      }
    }
    Add_record(input, recordNumber, std::move(variant), column);
  }
  if (sorted) Put_skipped_in_record_order(input);
  const std::string excludedWarning = Excluded_variant_warning(input.skipped, mapName);
  if (!excludedWarning.empty()) input.warnings.push_back(excludedWarning);
  input.recordsRead = static_cast<uint32_t>(selected.size());
  input.phased = false;
  result = std::move(input);
  return true;
}

}  // namespace qm
