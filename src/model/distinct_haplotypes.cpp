#include "model/distinct_haplotypes.h"

namespace qm {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Splits the patterns ids of the listed rows by their codes at one column:
// each (old pattern, code) pair gets a new number the first time a row of the
// list meets it, so patterns stay numbered by first appearance.
void Split_by_column(const AlleleMatrix& matrix, std::span<const uint32_t> rows, uint32_t column,
                     std::vector<uint32_t>& ids, uint32_t& count, std::vector<uint32_t>& split) {
  split.assign(static_cast<size_t>(count) * 4, kNone);
  const std::span<const uint64_t> words = matrix.columnWords(column);
  uint32_t next = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    uint32_t& slot = split[static_cast<size_t>(ids[i]) * 4 + Column_cell(words, rows[i])];
    if (slot == kNone) slot = next++;
    ids[i] = slot;
  }
  count = next;
}

// The patterns of all rows from their ids: the first row of a pattern
// represents it, and its weight is the sum of its rows' weights in row order.
DistinctHaplotypes Collect(const std::vector<uint32_t>& ids, uint32_t count,
                           std::span<const float> weights) {
  DistinctHaplotypes patterns;
  patterns.rows.assign(count, 0);
  patterns.weights.assign(count, 0.0f);
  std::vector<uint8_t> seen(count, 0);
  for (uint32_t r = 0; r < ids.size(); ++r) {
    const uint32_t id = ids[r];
    if (!seen[id]) {
      seen[id] = 1;
      patterns.rows[id] = r;
      patterns.weights[id] = weights[r];
    } else {
      patterns.weights[id] += weights[r];
    }
  }
  return patterns;
}

std::vector<uint32_t> All_rows(uint32_t m) {
  std::vector<uint32_t> rows(m);
  for (uint32_t r = 0; r < m; ++r) rows[r] = r;
  return rows;
}

}  // namespace

std::vector<uint32_t> Pattern_ids(const AlleleMatrix& matrix, std::span<const uint32_t> rows,
                                  uint32_t first, uint32_t last, uint32_t& count) {
  std::vector<uint32_t> ids(rows.size(), 0);
  count = rows.empty() ? 0 : 1;
  std::vector<uint32_t> split;
  for (uint32_t s = first; s <= last && s >= first; ++s) {
    Split_by_column(matrix, rows, s, ids, count, split);
  }
  return ids;
}

DistinctHaplotypes Distinct_range(const AlleleMatrix& matrix, std::span<const float> weights,
                                  uint32_t first, uint32_t last) {
  const std::vector<uint32_t> rows = All_rows(matrix.haplotypeCount());
  uint32_t count = 0;
  const std::vector<uint32_t> ids = Pattern_ids(matrix, rows, first, last, count);
  return Collect(ids, count, weights);
}

DistinctHaplotypes Distinct_columns(const AlleleMatrix& matrix, std::span<const float> weights,
                                    std::span<const uint32_t> columns) {
  const std::vector<uint32_t> rows = All_rows(matrix.haplotypeCount());
  std::vector<uint32_t> ids(rows.size(), 0);
  uint32_t count = rows.empty() ? 0 : 1;
  std::vector<uint32_t> split;
  for (const uint32_t column : columns) Split_by_column(matrix, rows, column, ids, count, split);
  return Collect(ids, count, weights);
}

uint64_t Count_missing(const AlleleMatrix& matrix) {
  uint64_t missing = 0;
  for (uint32_t j = 1; j <= matrix.snpCount(); ++j) {
    const std::array<uint32_t, 4> counts = matrix.codeCounts(j);
    missing += counts[kMissingAllele] + counts[kUnphasedAllele];
  }
  return missing;
}

}  // namespace qm
