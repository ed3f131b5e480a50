#include "engine/panel_matches.h"
#include "base/counted.h"

#include <algorithm>
#include <unordered_set>

#include "base/format.h"
#include "io/result_tables.h"

namespace qm {

namespace {

// The distinct chromosome names, in the order first met, without a leading
// "chr" so that "22" and "chr22" are one.
std::vector<std::string> Distinct(std::vector<std::string> names) {
  std::vector<std::string> distinct;
  for (std::string& name : names) {
    if (name.size() > 3 && (name.rfind("chr", 0) == 0 || name.rfind("Chr", 0) == 0 ||
                            name.rfind("CHR", 0) == 0)) {
      name = name.substr(3);
    }
    if (!name.empty() && std::find(distinct.begin(), distinct.end(), name) == distinct.end()) {
      distinct.push_back(name);
    }
  }
  return distinct;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string First_missing(std::span<const std::string> items) {
  std::string text;
  const size_t shown = std::min(items.size(), kMissingShown);
  for (size_t i = 0; i < shown; ++i) text += " " + items[i];
  if (items.size() > shown) text += " and " + std::to_string(items.size() - shown) + " more";
  return text;
}

size_t Count_named(std::span<const std::string> names, const SnpRecords& snps,
                   std::span<const uint32_t> recordNumbers) {
  if (names.empty()) return 0;
  std::unordered_set<std::string> present;
  for (size_t j = 0; j < snps.size(); ++j) {
    const uint32_t record = recordNumbers.empty() ? static_cast<uint32_t>(j + 1) : recordNumbers[j];
    present.insert(Record_name(snps[j].name, record));
  }
  size_t count = 0;
  for (const std::string& name : names) count += present.count(name);
  return count;
}

MatchVerdict Judge_list_match(const std::string& option, const std::string& file,
                              size_t listedCount, std::span<const std::string> absent,
                              size_t keptCount, size_t droppedCount, double maf) {
  MatchVerdict verdict;
  if (listedCount == 0) {
    verdict.message = file + " (" + option + ") lists no SNP";
    return verdict;
  }
  if (absent.empty()) return verdict;
  const std::string dropped =
      droppedCount == 0 ? std::string()
                        : " (" + std::to_string(droppedCount) + " of them " +
                              (droppedCount == 1 ? "is" : "are") +
                              " in the input but dropped by --maf " + Format("%g", maf) + ")";
  if (absent.size() == listedCount) {
    verdict.fails = true;
    verdict.message = (listedCount == 1 ? std::string("the one SNP")
                                        : "none of the " + std::to_string(listedCount) + " SNPs") +
                      " listed in " + file + " (" + option + ") is " +
                      (listedCount == 1 ? "not " : "") + "among the " +
                      Counted(keptCount, "SNP", "SNPs") + " kept" + dropped + ":" +
                      First_missing(absent);
    // A table (name, chromosome, position a line) is the likeliest list of
    // this kind; its lines are read whole.
    if (absent.front().find_first_of(" \t") != std::string::npos) {
      verdict.message += " (its lines hold several words, and each line must be one SNP name;"
                         " cut -f1 makes such a list of the first column)";
    }
    return verdict;
  }
  verdict.message = std::to_string(absent.size()) + " of the " + std::to_string(listedCount) +
                    " SNPs listed in " + file + " (" + option + ") " +
                    (absent.size() == 1 ? "is" : "are") + " not among the SNPs kept" + dropped + ":" + First_missing(absent);
  return verdict;
}

MatchVerdict Judge_block_match(const std::string& file, const GivenBlocks& given,
                               const SnpRecords& keptNamed) {
  MatchVerdict verdict;
  if (given.read == 0) {
    verdict.fails = true;
    verdict.message = "the block table " + file + " holds no block";
    return verdict;
  }
  if (given.ranges.empty()) {
    verdict.fails = true;
    verdict.message = (given.read == 1 ? std::string("the one block")
                                       : "none of the " + std::to_string(given.read) + " blocks") +
                      " of " + file + (given.read == 1 ? " holds no kept SNP" : " holds a kept SNP");
    std::vector<std::string> dataNames;
    for (const SnpRecord& snp : keptNamed) dataNames.push_back(snp.chromosome);
    const std::vector<std::string> table = Distinct(given.chromosomes);
    const std::vector<std::string> data = Distinct(dataNames);
    bool shared = false;
    for (const std::string& name : table) {
      shared = shared || std::find(data.begin(), data.end(), name) != data.end();
    }
    if (!table.empty() && !data.empty() && !shared) {
      verdict.message += " (the table's chromosomes: " + Joined(table) +
                         "; the data's: " + Joined(data) + ")";
    }
    return verdict;
  }
  if (given.skipped == 0) return verdict;
  std::string lines;
  const size_t shown = std::min(given.skippedLines.size(), kMissingShown);
  for (size_t i = 0; i < shown; ++i) {
    lines += (i == 0 ? " " : ", ") + std::to_string(given.skippedLines[i]);
  }
  if (given.skippedLines.size() > shown) {
    lines += " and " + std::to_string(given.skippedLines.size() - shown) + " more";
  }
  const bool one = given.skipped == 1;
  verdict.message = std::to_string(given.skipped) + " of the " + std::to_string(given.read) +
                    " blocks of " + file + (one ? " holds no kept SNP and is skipped: line"
                                                : " hold no kept SNP and are skipped: lines") +
                    lines;
  return verdict;
}

}  // namespace qm
