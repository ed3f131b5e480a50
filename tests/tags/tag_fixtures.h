// Small blocks for the tag-search tests: matrices written as digit strings,
// a console on string streams, and a brute-force check of row separation.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "run/allele_matrix.h"
#include "run/console.h"
#include "support/matrix_fixtures.h"

namespace qm {

// A working matrix whose row r holds the digits of rows[r] as the codes of
// SNPs 1, 2, ...; run codes criterion (row 1) and search (row 2).
inline RowMatrix Matrix_of(const std::vector<std::string>& rows, int32_t criterion = 1,
                              int32_t search = 1) {
  RowMatrix matrix = qmtest::Matrix_of(rows);
  runCode(matrix, kCriterionRow) = criterion;
  runCode(matrix, kSearchRow) = search;
  return matrix;
}

// A read matrix carrying only the block-definition code.
inline RowMatrix Read_matrix(int32_t blockDefinition) {
  RowMatrix matrix;
  Pad_run_code_rows(matrix);
  runCode(matrix, kBlockDefinitionRow) = blockDefinition;
  return matrix;
}

// A console on strings; its input answers every pause.
struct TestConsole {
  std::istringstream in{"x x x x x x x x x x"};
  std::ostringstream out;
  std::ostringstream err;
  Console console{in, out, err};
};

// Rows 0..count-1.
inline std::vector<uint32_t> All_rows(uint32_t count) {
  std::vector<uint32_t> rows(count);
  for (uint32_t r = 0; r < count; ++r) rows[r] = r;
  return rows;
}

// True when every two listed rows differ at some SNP of the set.
inline bool Separates(const RowMatrix& matrix, const std::vector<uint32_t>& rows,
                      const std::vector<uint32_t>& snps) {
  for (size_t x = 0; x < rows.size(); ++x) {
    for (size_t y = x + 1; y < rows.size(); ++y) {
      bool differ = false;
      for (uint32_t s : snps) differ = differ || matrix.rows[rows[x]][s] != matrix.rows[rows[y]][s];
      if (!differ) return false;
    }
  }
  return true;
}

// The SNPs of a bit mask over the block first..first+width-1, ascending.
inline std::vector<uint32_t> Snps_of_mask(uint32_t first, uint32_t width, uint32_t mask) {
  std::vector<uint32_t> snps;
  for (uint32_t b = 0; b < width; ++b) {
    if (mask >> b & 1) snps.push_back(first + b);
  }
  return snps;
}

}  // namespace qm
