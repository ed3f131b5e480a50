// A row-major packed copy of an allele matrix, for kernels that compare whole
// rows over a range of SNPs many times over (the coverage definition asks for
// the patterns of every stretch of the sequence): a row's cells over a range
// lie in consecutive words, so comparing or hashing them costs a word per 32
// SNPs. It is a copy: it does not follow later changes of the matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "model/allele_matrix.h"

namespace qm {

class RowCells {
 public:
  RowCells() = default;
  explicit RowCells(const AlleleMatrix& matrix);

  uint32_t haplotypeCount() const { return haplotypeCount_; }
  uint32_t snpCount() const { return snpCount_; }

  // True when rows a and b carry the same codes at every column first..last
  // (1-based, first <= last <= snpCount).
  bool same(uint32_t a, uint32_t b, uint32_t first, uint32_t last) const;
  // A hash of row r's codes over first..last: equal codes give equal hashes.
  uint64_t hash(uint32_t r, uint32_t first, uint32_t last) const;

 private:
  // The bits of word w (of a row) that hold columns first..last.
  uint64_t Mask(uint32_t w, uint32_t first, uint32_t last) const;

  uint32_t haplotypeCount_ = 0;  // rows
  uint32_t snpCount_ = 0;        // columns
  uint32_t stride_ = 0;          // words per row
  std::vector<uint64_t> words_;  // row after row; column j at bits 2((j-1) mod 32) of word (j-1)/32
};

}  // namespace qm
