// The data shared by every stage of a run: the allele matrices with their run
// codes, the row weights, the kept-SNP list and the pattern helpers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/allele_matrix.h"

namespace qm {

// Rows of signed 32-bit cells. Row r holds cell 0 and then cells 1..n, cell j
// being the allele code of SNP j. Rows 0..m-1 are haplotypes. Cell 0 of rows
// 0 to 3 holds the run codes; when m is below 4 the matrix carries extra rows
// of cell 0 alone, so those four cells always exist.
struct RowMatrix {
  std::vector<std::vector<int32_t>> rows;  // row table; row r = {cell 0, cells 1..n}
};

// Rows of cell 0 that carry the run codes of the read matrix.
inline constexpr uint32_t kMissingCountRow = 0;     // missing-allele count found by the reader
inline constexpr uint32_t kBlockDefinitionRow = 1;  // 1 coverage, 2 mean |D'|, 3 confidence limits, 4 four gametes
inline constexpr uint32_t kDataTypeRow = 2;         // 1 genotype file, 2 haplotype file
inline constexpr uint32_t kGabrielOrderRow = 3;     // 1 blocks first, 2 phasing first, 0 not asked
// Rows of cell 0 that carry the run codes of the working matrix.
inline constexpr uint32_t kMissingDataRow = 0;  // 1 once missing alleles were filled
inline constexpr uint32_t kCriterionRow = 1;    // 1 coverage, 2 diversity, 3 r square
inline constexpr uint32_t kSearchRow = 2;       // 2 greedy, anything else branch and bound

// The run code stored in cell 0 of the given row (0 to 3).
inline int32_t& runCode(RowMatrix& matrix, uint32_t row) { return matrix.rows[row][0]; }
inline int32_t runCode(const RowMatrix& matrix, uint32_t row) { return matrix.rows[row][0]; }

// One weight per haplotype row; every frequency of the program is a sum of them.
using RowWeights = std::vector<float>;

// Entry j (1..kept count) is the input SNP number of working-matrix column j;
// entry 0 is not used.
using KeptSnps = std::vector<uint32_t>;

// Adds rows of cell 0 alone until rows 0 to 3 exist.
void Pad_run_code_rows(RowMatrix& matrix);

// A copy of rows 0..m-1 (cells 1..n) with cell 0 of rows 0..3 cleared and the
// matrix padded to four rows: the working matrix made right after reading.
RowMatrix Make_working_matrix(const RowMatrix& read, uint32_t m);

// The working matrix rebuilt with the kept columns only: new row r is
// {old cell 0, old cell kept[1], ..., old cell kept[keptCount]}. Rows beyond m
// (run-code rows) keep cell 0 alone.
RowMatrix Rebuild_kept_columns(const RowMatrix& working, uint32_t m, const KeptSnps& kept,
                                  uint32_t keptCount);

// Single-precision sum of values in index order, each partial sum rounded.
float WeightSum(std::span<const float> values);

// Distinct row patterns in order of first occurrence, each represented by the
// lowest row that carries it, with the float sum of the weights of its rows.
struct DistinctHaplotypes {
  std::vector<uint32_t> rows;   // representative row of each pattern
  std::vector<float> weights;   // summed weight of each pattern, added in row order
  uint32_t count() const { return static_cast<uint32_t>(rows.size()); }
};

// Patterns of rows 0..m-1 over the SNP columns first..last inclusive. An empty
// range (first > last) gives one pattern of all rows; m = 0 gives none.
DistinctHaplotypes Distinct_range(const RowMatrix& matrix, std::span<const float> weights,
                                  uint32_t m, uint32_t first, uint32_t last);

// Patterns of rows 0..m-1 compared at the listed columns only.
DistinctHaplotypes Distinct_columns(const RowMatrix& matrix, std::span<const float> weights,
                                    uint32_t m, std::span<const uint32_t> columns);

}  // namespace qm
