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
