// Small matrices written as rows of allele digits, and a console that keeps
// what a call prints, for the unit tests of every subsystem.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "run/allele_matrix.h"
#include "run/console.h"

namespace qmtest {

// A matrix from rows of allele digits (cell 0 is 0), padded with run-code rows.
inline qm::RowMatrix Matrix_of(const std::vector<std::string>& rows) {
  qm::RowMatrix matrix;
  for (const std::string& text : rows) {
    std::vector<int32_t> row(1, 0);
    for (char c : text) row.push_back(c - '0');
    matrix.rows.push_back(row);
  }
  qm::Pad_run_code_rows(matrix);
  return matrix;
}

// Rows 0..m-1 of the matrix as digits.
inline std::vector<std::string> Rows_of(const qm::RowMatrix& matrix, uint32_t m) {
  std::vector<std::string> rows;
  for (uint32_t r = 0; r < m; ++r) {
    std::string text;
    for (size_t j = 1; j < matrix.rows[r].size(); ++j) {
      text += static_cast<char>('0' + matrix.rows[r][j]);
    }
    rows.push_back(text);
  }
  return rows;
}

// A console with empty input whose output and error text can be read back.
struct ConsoleCapture {
  std::ostringstream out;
  std::ostringstream err;
  std::istringstream in;
  qm::Console io{in, out, err};
};

}  // namespace qmtest
