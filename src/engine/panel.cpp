#include "engine/panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/capture_panel.h"
#include "io/name_lines.h"
#include "tags/cover_search.h"
#include "tags/measure_search.h"

namespace qm {

namespace {

std::string Trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!text.empty() && text.back() == separator) fields.emplace_back();
  return fields;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// A chromosome name without a leading "chr", so that "22" and "chr22" meet.
std::string Bare_chromosome(const std::string& name) {
  if (name.size() > 3 && (name.rfind("chr", 0) == 0 || name.rfind("Chr", 0) == 0 ||
                          name.rfind("CHR", 0) == 0)) {
    return name.substr(3);
  }
  return name;
}

// A whole positive number, or 0 for "." or anything else.
int64_t Position_of(const std::string& text) {
  if (text.empty() || text.size() > 18) return 0;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// One block as a table gives it.
struct TableBlock {
  uint32_t line = 0;
  std::string chromosome;
  int64_t from = 0;
  int64_t to = 0;
  std::string firstName;
  std::string lastName;
  std::vector<std::string> names;  // every SNP, when the table lists them
  uint32_t snpCount = 0;           // SNPs in the block as the table counts them
};

// The value the tags reach in the block under the run's criterion.
float Value_of(const AlleleMatrix& matrix, const RowWeights& weights, const TagParams& tags,
               uint32_t first, uint32_t last, std::span<const uint32_t> columns, StageObserver& io) {
  return tags.criterion == TagCriterion::kCoverage ? Cover_share(matrix, weights, first, last, columns)
                             : Measure_score(matrix, weights, tags.criterion, first, last,
                                             columns, io);
}

std::string Range_text(const BlockResult& block, size_t index) {
  return "block " + std::to_string(index + 1) + " (SNPs " + std::to_string(block.firstSnp) +
         "-" + std::to_string(block.lastSnp) + ")";
}

}  // namespace

bool Read_snp_list(const std::string& fileName, std::vector<std::string>& names,
                   std::ostream& err) {
  const NameLines read = Read_name_lines(fileName);
  if (read.openError != 0) {
    err << "quillmark: can not read the SNP list " << fileName << ": "
        << std::strerror(read.openError) << std::endl;
    return false;
  }
  std::set<std::string> seen;
  for (const std::string& name : read.names) {
    if (seen.insert(name).second) names.push_back(name);
  }
  if (read.readError) {
    err << "quillmark: the SNP list " << fileName << " could not be read to its end" << std::endl;
    return false;
  }
  return true;
}

ListedColumns Listed_columns(const std::vector<std::string>& names, const SnpRecords& keptNamed) {
  std::unordered_map<std::string, uint32_t> columnOf;
  for (size_t j = 0; j < keptNamed.size(); ++j) {
    columnOf.emplace(keptNamed[j].name, static_cast<uint32_t>(j + 1));
  }
  ListedColumns listed;
  for (const std::string& name : names) {
    const auto found = columnOf.find(name);
    if (found == columnOf.end()) {
      listed.absent.push_back(name);
    } else {
      listed.columns.push_back(found->second);
    }
  }
  std::sort(listed.columns.begin(), listed.columns.end());
  listed.columns.erase(std::unique(listed.columns.begin(), listed.columns.end()),
                       listed.columns.end());
  return listed;
}

bool Read_given_blocks(const std::string& fileName, const SnpRecords& keptNamed,
                       GivenBlocks& given, std::ostream& err) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in.is_open()) {
    err << "quillmark: can not read the block table " << fileName << std::endl;
    return false;
  }
  const auto fault = [&](uint32_t line, const std::string& what) {
    err << "quillmark: " << fileName << " line " << line << ": " << what << std::endl;
    return false;
  };
  std::string line;
  if (!std::getline(in, line)) {
    err << "quillmark: the block table " << fileName << " is empty" << std::endl;
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Our own table: tab-separated, columns by header name.
  const std::vector<std::string> header = Split(line, '\t');
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < header.size(); ++i) at.emplace(header[i], i);
  const bool ours = at.count("first_snp") != 0 && at.count("last_snp") != 0;
  const std::vector<std::string> plinkHeader = {"CHR", "BP1", "BP2", "KB", "NSNPS", "SNPS"};
  const bool plink = !ours && Words(line) == plinkHeader;
  if (!ours && !plink) {
    return fault(1, "neither a block table of this program (first_snp, last_snp, ...) nor a "
                    "PLINK block list (CHR BP1 BP2 KB NSNPS SNPS)");
  }

  std::vector<TableBlock> blocks;
  uint32_t number = 1;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trimmed(line).empty()) continue;
    TableBlock block;
    block.line = number;
    if (ours) {
      const std::vector<std::string> fields = Split(line, '\t');
      if (fields.size() != header.size()) {
        return fault(number, std::to_string(fields.size()) + " fields, the header has " +
                                 std::to_string(header.size()));
      }
      const auto field = [&](const char* name) {
        const auto found = at.find(name);
        return found == at.end() || fields[found->second] == "." ? std::string()
                                                                : fields[found->second];
      };
      block.chromosome = field("chrom");
      block.from = Position_of(field("first_pos"));
      block.to = Position_of(field("last_pos"));
      block.firstName = field("first_snp");
      block.lastName = field("last_snp");
      block.snpCount = static_cast<uint32_t>(Position_of(field("snps")));
    } else {
      const std::vector<std::string> fields = Words(line);
      if (fields.size() != 6) {
        return fault(number, std::to_string(fields.size()) + " fields, a PLINK block line has 6");
      }
      block.chromosome = fields[0];
      block.from = Position_of(fields[1]);
      block.to = Position_of(fields[2]);
      block.names = Split(fields[5], '|');
      block.snpCount = static_cast<uint32_t>(block.names.size());
      if (!block.names.empty()) {
        block.firstName = block.names.front();
        block.lastName = block.names.back();
      }
    }
    if (block.firstName.empty() && block.from == 0) {
      return fault(number, "the block has neither a first SNP name nor a first position");
    }
    if (block.from != 0 && block.to < block.from) {
      return fault(number, "the last position lies before the first");
    }
    blocks.push_back(std::move(block));
  }
  if (in.bad()) {
    err << "quillmark: the block table " << fileName << " could not be read to its end"
        << std::endl;
    return false;
  }

  std::unordered_map<std::string, uint32_t> columnOf;
  for (size_t j = 0; j < keptNamed.size(); ++j) {
    columnOf.emplace(keptNamed[j].name, static_cast<uint32_t>(j + 1));
  }
  bool positioned = !keptNamed.empty();
  for (const SnpRecord& snp : keptNamed) positioned = positioned && snp.position > 0;

  given.read = static_cast<uint32_t>(blocks.size());
  for (const TableBlock& block : blocks) given.chromosomes.push_back(block.chromosome);
  std::vector<std::pair<ColumnRange, uint32_t>> placed;  // range and table line
  for (const TableBlock& block : blocks) {
    const std::string where = fileName + " line " + std::to_string(block.line);
    uint32_t first = 0, last = 0, present = 0;
    if (positioned && block.from > 0 && block.to > 0) {
      const std::string chromosome = Bare_chromosome(block.chromosome);
      for (size_t j = 0; j < keptNamed.size(); ++j) {
        const SnpRecord& snp = keptNamed[j];
        if (!chromosome.empty() && !snp.chromosome.empty() &&
            Bare_chromosome(snp.chromosome) != chromosome) {
          continue;
        }
        if (snp.position < block.from || snp.position > block.to) continue;
        const uint32_t column = static_cast<uint32_t>(j + 1);
        if (first == 0) first = column;
        last = column;
        ++present;
      }
    } else {
      const auto a = columnOf.find(block.firstName);
      const auto b = columnOf.find(block.lastName);
      if (a != columnOf.end() && b != columnOf.end() && a->second <= b->second) {
        first = a->second;
        last = b->second;
        present = last - first + 1;
      }
    }
    if (present == 0) {
      given.skipped += 1;
      given.skippedLines.push_back(block.line);
      given.notes.push_back("block of " + where + " skipped: none of its SNPs is kept");
      continue;
    }
    if (last - first + 1 != present) {
      return fault(block.line, "the kept SNPs of the block are not consecutive in the data "
                               "(is the input sorted by position?)");
    }
    // A block never joins two chromosomes, as no block definition makes one.
    if (keptNamed[first - 1].chromosome != keptNamed[last - 1].chromosome) {
      return fault(block.line, "the block runs from chromosome " + keptNamed[first - 1].chromosome +
                                   " into chromosome " + keptNamed[last - 1].chromosome);
    }
    if (!block.names.empty()) {
      std::string lacking;
      uint32_t lackingCount = 0;
      for (const std::string& name : block.names) {
        if (columnOf.count(name) != 0) continue;
        lacking += " " + name;
        ++lackingCount;
      }
      if (lackingCount != 0) {
        given.notes.push_back("block of " + where + ": " + std::to_string(lackingCount) +
                              " of its " + std::to_string(block.names.size()) +
                              " SNPs are not kept here:" + lacking);
      }
    } else if (block.snpCount > present) {
      std::string lacking;
      for (const std::string& name : {block.firstName, block.lastName}) {
        if (!name.empty() && columnOf.count(name) == 0) lacking += " " + name;
      }
      given.notes.push_back("block of " + where + ": " +
                            std::to_string(block.snpCount - present) + " of its " +
                            std::to_string(block.snpCount) + " SNPs are not kept here" +
                            (lacking.empty() ? std::string() : ", among them" + lacking));
    }
    placed.push_back({ColumnRange{first, last}, block.line});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    return a.first.first < b.first.first;
  });
  for (size_t i = 1; i < placed.size(); ++i) {
    if (placed[i].first.first <= placed[i - 1].first.last) {
      return fault(placed[i].second, "the block overlaps the block of line " +
                                         std::to_string(placed[i - 1].second));
    }
  }
  for (const auto& range : placed) given.ranges.push_back(range.first);
  return true;
}

bool Reaches(float value, float threshold) {
  return static_cast<double>(value) >=
         static_cast<double>(threshold) * (1.0 - 4.0 / 16777216.0);
}

void Apply_panel(const AlleleMatrix& matrix, const RowWeights& weights,
                 const PartitionParams& params, const PanelChoice& choice, RunResult& result,
                 std::vector<BlockMark>& marks, std::vector<std::string>& notes) {
  if (params.tags.criterion == TagCriterion::kCapture) {
    Apply_capture_panel(matrix, params, choice, result, marks, notes);
    return;
  }
  const TagParams& plain = params.tags;
  const float threshold = plain.tagThreshold;
  marks.assign(result.blocks.size(), BlockMark{});
  // The searches speak of blocks they cannot tag; the panel's own notes
  // say it better, so their lines go nowhere.
  SilentObserver quiet;

  TagParams tags = plain;
  tags.forcedColumns = choice.forcedColumns;
  tags.barredColumns = choice.barredColumns;
  // Under the coverage definition the partition is made already: the
  // re-tagging keeps every block, so the search is asked as the other
  // definitions ask it.
  const float blockThreshold =
      params.blocks.definition == BlockDefinition::kCoverage ? params.blocks.alpha : plain.tagThreshold;
  uint32_t tagTotal = 0;
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    BlockResult& block = result.blocks[b];
    BlockMark& mark = marks[b];
    const uint32_t first = block.firstColumn;
    const uint32_t last = block.lastColumn;
    mark.forcedColumns = Columns_in(choice.forcedColumns, first, last);
    mark.barredColumns = Columns_in(choice.barredColumns, first, last);
    if (choice.evaluate) {
      block.tagColumns = Columns_in(choice.panelColumns, first, last);
      block.reached = Value_of(matrix, weights, plain, first, last, block.tagColumns, quiet);
    } else if (choice.active()) {
      std::unique_ptr<BlockRecord> record =
          tags.criterion == TagCriterion::kCoverage
              ? Tag_cover(first, last, blockThreshold, tags, matrix, weights, quiet)
              : Tag_measure(first, last, tags, matrix, weights, quiet);
      block.greedy = record && record->tagsGreedy;
      std::vector<uint32_t> chosen = mark.forcedColumns;
      if (record) {
        for (int32_t column : record->tagPositions) {
          chosen.push_back(static_cast<uint32_t>(column));
        }
      }
      std::sort(chosen.begin(), chosen.end());
      chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
      float value = Value_of(matrix, weights, plain, first, last, chosen, quiet);
      if (!Reaches(value, threshold)) {
        // The best any allowed set reaches is what all allowed SNPs reach
        // together (a finer grouping never scores less); SNPs are then
        // dropped, last first, while the value holds.
        std::vector<uint32_t> allowed;
        for (uint32_t column = first; column <= last; ++column) {
          if (!std::binary_search(mark.barredColumns.begin(), mark.barredColumns.end(), column)) {
            allowed.push_back(column);
          }
        }
        const float best = Value_of(matrix, weights, plain, first, last, allowed, quiet);
        for (size_t i = allowed.size(); i-- > 0;) {
          if (std::binary_search(mark.forcedColumns.begin(), mark.forcedColumns.end(),
                                 allowed[i])) {
            continue;
          }
          std::vector<uint32_t> fewer = allowed;
          fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
          if (Value_of(matrix, weights, plain, first, last, fewer, quiet) >= best) {
            allowed = std::move(fewer);
          }
        }
        chosen = std::move(allowed);
        value = Value_of(matrix, weights, plain, first, last, chosen, quiet);
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
        notes.push_back(Range_text(block, b) + " can not reach the tag threshold" +
                        (mark.barredColumns.empty() ? "" : " without the excluded SNPs") +
                        ": best value " + text + " with " + std::to_string(chosen.size()) +
                        " tags");
      }
      block.tagColumns = std::move(chosen);
      block.reached = value;
    }
    mark.captured = Reaches(block.reached, threshold);
    tagTotal += static_cast<uint32_t>(block.tagColumns.size());
  }
  if (choice.active()) result.tagTotal = tagTotal;
}

}  // namespace qm
