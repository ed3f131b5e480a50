#include "model/row_cells.h"

namespace qm {

RowCells::RowCells(const AlleleMatrix& matrix)
    : haplotypeCount_(matrix.haplotypeCount()),
      snpCount_(matrix.snpCount()),
      stride_((matrix.snpCount() + kCellsPerWord - 1) / kCellsPerWord),
      words_(static_cast<size_t>(stride_) * matrix.haplotypeCount(), 0) {
  for (uint32_t j = 1; j <= snpCount_; ++j) {
    const std::span<const uint64_t> column = matrix.columnWords(j);
    const uint32_t word = (j - 1) / kCellsPerWord;
    const uint32_t shift = 2u * ((j - 1) % kCellsPerWord);
    for (uint32_t r = 0; r < haplotypeCount_; ++r) {
      words_[static_cast<size_t>(r) * stride_ + word] |= uint64_t{Column_cell(column, r)} << shift;
    }
  }
}

uint64_t RowCells::Mask(uint32_t w, uint32_t first, uint32_t last) const {
  uint64_t mask = ~uint64_t{0};
  if (w == (first - 1) / kCellsPerWord) mask &= ~uint64_t{0} << (2u * ((first - 1) % kCellsPerWord));
  if (w == (last - 1) / kCellsPerWord) {
    const uint32_t bits = 2u * ((last - 1) % kCellsPerWord) + 2u;
    if (bits < 64) mask &= (uint64_t{1} << bits) - 1;
  }
  return mask;
}

bool RowCells::same(uint32_t a, uint32_t b, uint32_t first, uint32_t last) const {
  const uint64_t* x = words_.data() + static_cast<size_t>(a) * stride_;
  const uint64_t* y = words_.data() + static_cast<size_t>(b) * stride_;
  const uint32_t from = (first - 1) / kCellsPerWord;
  const uint32_t to = (last - 1) / kCellsPerWord;
  for (uint32_t w = from; w <= to; ++w) {
    if (((x[w] ^ y[w]) & Mask(w, first, last)) != 0) return false;
  }
  return true;
}

uint64_t RowCells::hash(uint32_t r, uint32_t first, uint32_t last) const {
  const uint64_t* x = words_.data() + static_cast<size_t>(r) * stride_;
  const uint32_t from = (first - 1) / kCellsPerWord;
  const uint32_t to = (last - 1) / kCellsPerWord;
  uint64_t hash = 0x9E3779B97F4A7C15ull;
  for (uint32_t w = from; w <= to; ++w) {
    hash ^= x[w] & Mask(w, first, last);
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  return hash;
}

}  // namespace qm
