#include "io/sample_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "io/name_lines.h"

namespace qm {

const char* Skip_reason_name(SkipReason reason) {
  switch (reason) {
    case SkipReason::kIndel: return "indel";
    case SkipReason::kMultiallelic: return "multiallelic";
    case SkipReason::kSymbolic: return "symbolic";
    case SkipReason::kNoGenotype: return "no-gt";
    case SkipReason::kMonomorphic: return "monomorphic";
    case SkipReason::kDuplicate: return "duplicate";
    case SkipReason::kMnp: return "mnp";
    case SkipReason::kExcluded: return "excluded";
  }
  return "?";
}

namespace {

// A position of a region text: digits with optional ',' separators.
bool Parse_position(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  int64_t parsed = 0;
  bool digit = false;
  for (char c : text) {
    if (c == ',') continue;
    if (c < '0' || c > '9') return false;
    if (parsed > (std::numeric_limits<int64_t>::max() - 9) / 10) return false;
    parsed = parsed * 10 + (c - '0');
    digit = true;
  }
  value = parsed;
  return digit;
}

}  // namespace

bool Parse_region(const std::string& text, Region& region, std::ostream& err) {
  const auto bad = [&](const char* why) {
    err << "bad region '" << text << "': " << why << " (expected CHR, CHR:FROM-TO or CHR:FROM-)"
        << std::endl;
    return false;
  };
  Region parsed;
  // The last ':' separates the range, so a chromosome name may hold none
  // other than that one.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    parsed.chromosome = text;
  } else {
    parsed.chromosome = text.substr(0, colon);
    const std::string_view range = std::string_view(text).substr(colon + 1);
    const size_t dash = range.find('-');
    if (dash == std::string_view::npos) return bad("no '-' in the range");
    if (!Parse_position(range.substr(0, dash), parsed.from)) return bad("FROM is not a number");
    const std::string_view toText = range.substr(dash + 1);
    if (!toText.empty() && !Parse_position(toText, parsed.to)) return bad("TO is not a number");
    if (parsed.from < 1) return bad("FROM is below 1");
    if (parsed.to < parsed.from) return bad("TO is below FROM");
  }
  if (parsed.chromosome.empty()) return bad("no chromosome");
  region = std::move(parsed);
  return true;
}

bool RecordFilter::passes(std::string_view chromosomeName, int64_t position) const {
  if (conflicting) return false;
  if (byChromosome && chromosomeName != chromosome) return false;
  if (byRegion && (position < region.from || position > region.to)) return false;
  return true;
}

std::string RecordFilter::describe() const {
  if (byRegion) {
    std::string text = "region " + region.chromosome;
    if (region.from != 1 || region.to != std::numeric_limits<int64_t>::max()) {
      text += ':';
      text += std::to_string(region.from);
      text += '-';
      if (region.to != std::numeric_limits<int64_t>::max()) text += std::to_string(region.to);
    }
    if (conflicting) text += " and chromosome " + chromosome;
    return text;
  }
  if (byChromosome) return "chromosome " + chromosome;
  return "the whole file";
}

bool Make_record_filter(const InputSelection& selection, RecordFilter& filter,
                        std::ostream& err) {
  RecordFilter made;
  if (!selection.region.empty()) {
    if (!Parse_region(selection.region, made.region, err)) return false;
    made.byRegion = true;
  }
  if (!selection.chromosome.empty()) {
    made.byChromosome = true;
    made.chromosome = selection.chromosome;
    made.conflicting = made.byRegion && made.region.chromosome != selection.chromosome;
  } else if (made.byRegion) {
    made.byChromosome = true;
    made.chromosome = made.region.chromosome;
  }
  filter = std::move(made);
  return true;
}

bool Read_sample_list(const std::string& fileName, std::vector<std::string>& identifiers,
                      std::ostream& err) {
  NameLines read = Read_name_lines(fileName);
  if (read.openError != 0) {
    err << "can not read samples file " << fileName << ": " << std::strerror(read.openError)
        << std::endl;
    return false;
  }
  if (read.readError) {
    err << "can not read samples file " << fileName << ": read error" << std::endl;
    return false;
  }
  if (read.names.empty()) {
    err << "samples file " << fileName << " names no sample" << std::endl;
    return false;
  }
  identifiers = std::move(read.names);
  return true;
}

bool Choose_samples(const std::vector<std::string>& inputIds, const InputSelection& selection,
                    const std::string& inputName, std::vector<bool>& keep, SampleInput& result,
                    std::ostream& err) {
  if (inputIds.empty()) {
    err << inputName << ": the input holds no sample" << std::endl;
    return false;
  }
  keep.assign(inputIds.size(), selection.samplesFile.empty());
  result.sampleIds.clear();
  result.unknownSamples.clear();
  if (selection.samplesFile.empty()) {
    result.sampleIds = inputIds;
    return true;
  }
  std::vector<std::string> listed;
  if (!Read_sample_list(selection.samplesFile, listed, err)) return false;
  const std::unordered_set<std::string> wanted(listed.begin(), listed.end());
  std::unordered_set<std::string> found;
  for (size_t i = 0; i < inputIds.size(); ++i) {
    if (wanted.count(inputIds[i]) != 0) {
      keep[i] = true;
      result.sampleIds.push_back(inputIds[i]);
      found.insert(inputIds[i]);
    }
  }
  if (result.sampleIds.empty()) {
    err << "samples file " << selection.samplesFile << " names no sample of " << inputName;
    // A PLINK keep list (FID IID a line) is the likeliest list of this kind.
    if (listed.front().find_first_of(" \t") != std::string::npos) {
      err << ": its lines hold several words ('" << listed.front()
          << "'), and each line must be one sample identifier (for a list of FID and IID, "
          << "awk '{print $2}' makes one)";
    } else {
      err << " (the first it lists: " << listed.front() << ")";
    }
    err << std::endl;
    return false;
  }
  std::unordered_set<std::string> reported;
  for (const std::string& id : listed) {
    if (found.count(id) == 0 && reported.insert(id).second) result.unknownSamples.push_back(id);
  }
  return true;
}

namespace {

}  // namespace

bool Is_unseen_allele_placeholder(std::string_view allele) {
  return allele == "<*>" || allele == "<NON_REF>";
}

bool Is_symbolic_allele(std::string_view allele) {
  // A single breakend is a base with a '.' before or after it (.A, A.).
  const bool singleBreakend =
      allele.size() > 1 && (allele.front() == '.' || allele.back() == '.');
  return allele == "*" || (!allele.empty() && allele.front() == '<') ||
         allele.find('[') != std::string_view::npos || allele.find(']') != std::string_view::npos ||
         singleBreakend;
}

namespace {

// "." (VCF) and "0" (PLINK) stand for an allele the record does not name.
bool Is_absent(std::string_view allele) { return allele.empty() || allele == "." || allele == "0"; }

// One character that stands for a base: the deletion marks of PLINK ('-',
// 'I', 'D') do not.
bool Is_single_base(std::string_view allele) {
  return allele.size() == 1 && allele != "-" && allele != "I" && allele != "D";
}

}  // namespace

bool Allele_pair_skip(std::string_view allele1, std::string_view allele2, SkipReason& reason) {
  if (Is_symbolic_allele(allele1) || Is_symbolic_allele(allele2)) {
    reason = SkipReason::kSymbolic;
  } else if (Is_absent(allele1) || Is_absent(allele2)) {
    reason = SkipReason::kMonomorphic;
  } else if (allele1.size() == allele2.size() && allele1.size() > 1) {
    // Alleles of one length change bases in place, inserting or deleting
    // none: a multi-nucleotide polymorphism, not an indel.
    reason = SkipReason::kMnp;
  } else if (!Is_single_base(allele1) || !Is_single_base(allele2)) {
    reason = SkipReason::kIndel;
  } else if (allele1 == allele2) {
    reason = SkipReason::kMonomorphic;
  } else {
    return false;
  }
  return true;
}

void Add_skipped(SampleInput& result, uint32_t recordNumber, const SnpRecord& record,
                 SkipReason reason) {
  result.skipped.push_back({recordNumber, record.name, record.chromosome, record.position,
                            record.allele1, record.allele2, reason});
  ++result.skippedByReason[static_cast<size_t>(reason)];
}

bool Add_record(SampleInput& result, uint32_t recordNumber, SnpRecord record,
                const std::vector<uint8_t>& codes) {
  bool seen1 = false;
  bool seen2 = false;
  uint64_t missing = 0;
  for (uint8_t code : codes) {
    seen1 = seen1 || code == kAllele1;
    seen2 = seen2 || code == kAllele2;
    missing += code == kMissingAllele ? 1 : 0;
  }
  // A record without both alleles among the kept calls says nothing of
  // linkage; it is reported rather than left to the frequency filter so that
  // the user sees it came in that way.
  if (!seen1 || !seen2) {
    Add_skipped(result, recordNumber, record, SkipReason::kMonomorphic);
    return false;
  }
  result.alleles.appendColumn(codes);
  result.missingCells += missing;
  result.snps.push_back(std::move(record));
  result.snpRecordNumbers.push_back(recordNumber);
  return true;
}

GenotypeData To_genotype_data(SampleInput input) {
  GenotypeData data;
  data.identifiers = std::move(input.sampleIds);
  data.alleles = std::move(input.alleles);
  data.tables.assign(input.snps.size(), AlleleTable{kCodingNumeric, 0, 0});
  data.snps = std::move(input.snps);
  return data;
}

}  // namespace qm
