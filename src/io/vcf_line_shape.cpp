#include "io/vcf_line_shape.h"

#include <algorithm>
#include <cstdint>

namespace qm {

std::string Sample_column_fault(std::string_view line, int sampleCount) {
  if (sampleCount <= 0) return "";
  // Blank fields at the line's end (a tab left after the last sample by a
  // spreadsheet) hold no sample.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\t')) line.remove_suffix(1);
  const int64_t fields = std::count(line.begin(), line.end(), '\t') + 1;
  // CHROM to FORMAT come before the samples.
  constexpr int64_t kFixedFields = 9;
  if (fields == 1 && std::count(line.begin(), line.end(), ' ') >= kFixedFields - 1) {
    return "its fields are parted by spaces where a VCF parts them by tabs";
  }
  if (fields < kFixedFields || fields - kFixedFields == sampleCount) return "";
  const int64_t columns = fields - kFixedFields;
  const size_t chromEnd = line.find('\t');
  const size_t posEnd = line.find('\t', chromEnd + 1);
  std::string text = std::string(line.substr(0, chromEnd)) + ":" +
                     std::string(line.substr(chromEnd + 1, posEnd - chromEnd - 1)) +
                     ": the line holds " + std::to_string(columns) +
                     (columns == 1 ? " sample column" : " sample columns") +
                     " where the header names " + std::to_string(sampleCount) +
                     (sampleCount == 1 ? " sample" : " samples");
  text += columns < sampleCount ? " (is the line cut short?)"
                                : " (are two lines joined, or a column added?)";
  return text;
}

std::string Leading_phase_fault(std::string_view line) {
  for (size_t at = 1; at + 1 < line.size(); ++at) {
    const char before = line[at - 1];
    const char mark = line[at];
    const char next = line[at + 1];
    if ((before == '\t' || before == '\0') && (mark == '|' || mark == '/') &&
        ((next >= '0' && next <= '9') || next == '.')) {
      return "its calls start with a phase mark (as '|0|1'), which VCF 4.4 allows and this "
             "reader does not read; drop the first mark of each call, e.g. sed -E "
             "'/^#/!s/\\t[|\\/]([0-9.])/\\t\\1/g'";
    }
  }
  return "";
}

bool Is_blank_vcf_line(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace qm
