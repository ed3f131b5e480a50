#include "model/distinct_haplotypes.h"

namespace qm {

namespace {

template <typename RowsMatch>
DistinctHaplotypes Collect_patterns(std::span<const float> weights, uint32_t m, RowsMatch match) {
  DistinctHaplotypes patterns;
  if (m == 0) return patterns;
  patterns.rows.push_back(0);
  patterns.weights.push_back(weights[0]);
  for (uint32_t i = 1; i < m; ++i) {
    bool found = false;
    for (size_t j = 0; j < patterns.rows.size(); ++j) {
      if (match(i, patterns.rows[j])) {
        patterns.weights[j] += weights[i];
        found = true;
        break;
      }
    }
    if (!found) {
      patterns.rows.push_back(i);
      patterns.weights.push_back(weights[i]);
    }
  }
  return patterns;
}

}  // namespace

DistinctHaplotypes Distinct_range(const AlleleMatrix& matrix, std::span<const float> weights,
                                  uint32_t first, uint32_t last) {
  return Collect_patterns(weights, matrix.haplotypeCount(), [&](uint32_t a, uint32_t b) {
    for (uint32_t s = first; s <= last && s >= first; ++s) {
      if (matrix.cell(a, s) != matrix.cell(b, s)) return false;
    }
    return true;
  });
}

DistinctHaplotypes Distinct_columns(const AlleleMatrix& matrix, std::span<const float> weights,
                                    std::span<const uint32_t> columns) {
  return Collect_patterns(weights, matrix.haplotypeCount(), [&](uint32_t a, uint32_t b) {
    for (uint32_t column : columns) {
      if (matrix.cell(a, column) != matrix.cell(b, column)) return false;
    }
    return true;
  });
}

std::vector<uint32_t> Pattern_ids(const AlleleMatrix& matrix, std::span<const uint32_t> rows,
                                  uint32_t first, uint32_t last, uint32_t& count) {
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  const size_t n = rows.size();
  std::vector<uint32_t> ids(n, 0);
  count = n == 0 ? 0 : 1;
  std::vector<uint32_t> split;
  for (uint32_t s = first; s <= last && s >= first; ++s) {
    // Each (old pattern, code) pair gets a new number the first time a row
    // of the list meets it, so patterns stay numbered by first appearance.
    split.assign(static_cast<size_t>(count) * 4, kNone);
    const std::span<const uint64_t> words = matrix.columnWords(s);
    uint32_t next = 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t& slot = split[static_cast<size_t>(ids[i]) * 4 + Column_cell(words, rows[i])];
      if (slot == kNone) slot = next++;
      ids[i] = slot;
    }
    count = next;
  }
  return ids;
}

uint64_t Count_missing(const AlleleMatrix& matrix) {
  uint64_t missing = 0;
  for (uint32_t j = 1; j <= matrix.snpCount(); ++j) {
    for (uint32_t r = 0; r < matrix.haplotypeCount(); ++r) {
      const uint8_t code = matrix.cell(r, j);
      if (code == kMissingAllele || code == kUnphasedAllele) missing += 1;
    }
  }
  return missing;
}

}  // namespace qm
