#include "engine/plink_founders.h"

#include <algorithm>

#include "io/plink_founders.h"
#include "engine/long_input.h"
#include "engine/sample_screen.h"

namespace qm {

bool Plink_founder_rows(const EngineSettings& o, const std::vector<std::string>& sampleIds,
                        uint32_t rowCount, std::vector<uint8_t>& founderRows, std::ostream& err) {
  founderRows.clear();
  if (o.blocks != BlockDefinition::kPlink) return true;
  std::string sampleFile;
  if (o.format == InputFormat::kPlinkBinary) sampleFile = o.input + ".fam";
  if (o.format == InputFormat::kPlinkText) sampleFile = o.input + ".ped";
  if (sampleFile.empty()) return true;
  std::vector<uint8_t> founder;
  if (!Read_founders(sampleFile, sampleIds, founder, err)) return false;
  // Rows pair up with samples only in a genotype input of two rows a
  // sample, which a PLINK fileset always is.
  if (rowCount != 2 * founder.size()) return true;
  const size_t founders = static_cast<size_t>(std::count(founder.begin(), founder.end(), 1));
  if (founders == founder.size()) return true;
  // Fewer than two founders leave no pair table to count (PLINK then
  // draws no block): a failure that names its reason, not an empty run.
  if (founders < 2) {
    err << "quillmark: " << sampleFile << ": --blocks plink counts founders only (samples whose "
        << "line names no parent), and " << founders << " of the " << founder.size()
        << " samples " << (founders == 1 ? "is one" : "are") << "; it needs two" << std::endl;
    return false;
  }
  founderRows.resize(rowCount);
  for (size_t k = 0; k < founder.size(); ++k) {
    founderRows[2 * k] = founder[k];
    founderRows[2 * k + 1] = founder[k];
  }
  return true;
}

AlleleMatrix Founder_rows_of(const AlleleMatrix& matrix, std::span<const uint8_t> founderRows) {
  std::vector<uint32_t> rows;
  for (uint32_t r = 0; r < matrix.haplotypeCount() && r < founderRows.size(); ++r) {
    if (founderRows[r] == 1) rows.push_back(r);
  }
  AlleleMatrix kept(static_cast<uint32_t>(rows.size()), matrix.snpCount());
  for (uint32_t c = 1; c <= matrix.snpCount(); ++c) {
    for (uint32_t k = 0; k < rows.size(); ++k) kept.set(k, c, matrix.cell(rows[k], c));
  }
  return kept;
}

std::vector<std::array<uint32_t, 4>> Founder_called_counts(const AlleleMatrix& matrix,
                                                           std::span<const uint8_t> founderRows,
                                                           uint32_t threads) {
  std::vector<std::array<uint32_t, 4>> counts =
      Column_code_counts(Founder_rows_of(matrix, founderRows), threads);
  Count_unphased_as_called(counts);
  return counts;
}

}  // namespace qm
