#include "run/allele_matrix.h"

namespace qm {

void Pad_run_code_rows(RowMatrix& matrix) {
  while (matrix.rows.size() < 4) matrix.rows.push_back(std::vector<int32_t>(1, 0));
}

RowMatrix Make_working_matrix(const RowMatrix& read, uint32_t m) {
  RowMatrix working;
  working.rows.reserve(m < 4 ? 4 : m);
  for (uint32_t r = 0; r < m; ++r) {
    working.rows.push_back(read.rows[r]);
    working.rows.back()[0] = 0;
  }
  Pad_run_code_rows(working);
  for (uint32_t r = 0; r < 4; ++r) working.rows[r][0] = 0;
  return working;
}

RowMatrix Rebuild_kept_columns(const RowMatrix& working, uint32_t m, const KeptSnps& kept,
                                  uint32_t keptCount) {
  RowMatrix rebuilt;
  const size_t rowCount = working.rows.size();
  rebuilt.rows.resize(rowCount);
  for (size_t r = 0; r < rowCount; ++r) {
    const std::vector<int32_t>& old = working.rows[r];
    std::vector<int32_t>& row = rebuilt.rows[r];
    if (r >= m) {  // a row of cell 0 alone, kept for its run code
      row.assign(1, old[0]);
      continue;
    }
    row.resize(keptCount + 1);
    row[0] = old[0];
    for (uint32_t j = 1; j <= keptCount; ++j) row[j] = old[kept[j]];
  }
  return rebuilt;
}

float WeightSum(std::span<const float> values) {
  float total = 0.0f;
  for (float value : values) total += value;
  return total;
}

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

DistinctHaplotypes Distinct_range(const RowMatrix& matrix, std::span<const float> weights,
                                  uint32_t m, uint32_t first, uint32_t last) {
  return Collect_patterns(weights, m, [&](uint32_t a, uint32_t b) {
    const int32_t* rowA = matrix.rows[a].data();
    const int32_t* rowB = matrix.rows[b].data();
    for (uint32_t s = first; s <= last && s >= first; ++s) {
      if (rowA[s] != rowB[s]) return false;
    }
    return true;
  });
}

DistinctHaplotypes Distinct_columns(const RowMatrix& matrix, std::span<const float> weights,
                                    uint32_t m, std::span<const uint32_t> columns) {
  return Collect_patterns(weights, m, [&](uint32_t a, uint32_t b) {
    const int32_t* rowA = matrix.rows[a].data();
    const int32_t* rowB = matrix.rows[b].data();
    for (uint32_t column : columns) {
      if (rowA[column] != rowB[column]) return false;
    }
    return true;
  });
}

}  // namespace qm
