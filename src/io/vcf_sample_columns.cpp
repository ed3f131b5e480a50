#include "io/vcf_sample_columns.h"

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

}  // namespace qm
