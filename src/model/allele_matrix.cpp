/*
 * Packs two-bit allele codes into one vector of 64-bit words, column after column, with the same
 * number of words, stride_, for each column. A matrix grows by columns at the end of that vector,
 * or by rows inside the spare cells of each column; when those run out, all columns are copied
 * apart to a wider stride. Bits past the last row stay 0, so a newly added row starts as missing.
 * The vector leaves words unset when it is resized without a value, so the code passes an explicit
 * 0 wherever cleared storage is needed.
 */
#include "model/allele_matrix.h"

#include <algorithm>
#include <bit>

namespace qm {

namespace {
// Rounds up: 0 rows take 0 words, 32 take 1 and 33 take 2.
uint32_t Words_for(uint32_t rows) { return (rows + kCellsPerWord - 1) / kCellsPerWord; }
}  // namespace

AlleleMatrix::AlleleMatrix(uint32_t haplotypeCount, uint32_t snpCount)
    : haplotypeCount_(haplotypeCount),
      snpCount_(snpCount),
      stride_(Words_for(haplotypeCount)),
      words_(static_cast<size_t>(Words_for(haplotypeCount)) * snpCount, 0) {}

void AlleleMatrix::appendColumn(std::span<const uint8_t> codes) {
  const uint32_t rows = static_cast<uint32_t>(codes.size());
  if (snpCount_ == 0 && haplotypeCount_ == 0) {
    haplotypeCount_ = rows;
    stride_ = Words_for(rows);
  }
  // The 0 matters: rows that codes does not reach stay missing, and bits past the last row are
  // clear.
  words_.resize(words_.size() + stride_, 0);
  ++snpCount_;
  const uint32_t count = std::min(rows, haplotypeCount_);
  for (uint32_t r = 0; r < count; ++r) set(r, snpCount_, codes[r]);
}

void AlleleMatrix::appendColumnWords(std::span<const uint64_t> words) {
  words_.resize(words_.size() + stride_, 0);
  // Counted before the call, since setColumnWords ignores a column above snpCount_.
  ++snpCount_;
  setColumnWords(snpCount_, words);
}

void AlleleMatrix::setColumnWords(uint32_t column, std::span<const uint64_t> words) {
  if (column < 1 || column > snpCount_) return;
  const size_t start = static_cast<size_t>(column - 1) * stride_;
  const size_t count = std::min<size_t>(words.size(), stride_);
  std::copy_n(words.begin(), count, words_.begin() + static_cast<ptrdiff_t>(start));
  // Nothing past the last row: the rest of its word and the words after it.
  const uint32_t rest = haplotypeCount_ % kCellsPerWord;
  const uint32_t full = haplotypeCount_ / kCellsPerWord;
  // With 70 rows, full is 2 and rest is 6, so the mask 0xFFF keeps rows 64 to 69 of the third
  // word.
  if (rest != 0 && full < stride_) words_[start + full] &= (uint64_t{1} << (2u * rest)) - 1u;
  // Starting at count when words is short also clears what the column held there before.
  for (size_t w = std::min<size_t>(count, full + (rest != 0 ? 1 : 0)); w < stride_; ++w) words_[start + w] = 0;
}

void AlleleMatrix::dropLastColumn() {
  if (snpCount_ == 0) return;
  words_.resize(words_.size() - stride_);
  --snpCount_;
}

void AlleleMatrix::Grow_rows(uint32_t rows) {
  // Doubling keeps the copying rare: the 65th row needs 3 words, but a stride of 2 becomes 4, with
  // room for 128 rows.
  const uint32_t stride = std::max<uint32_t>(Words_for(rows), 2 * stride_);
  std::vector<uint64_t, DefaultInitAllocator<uint64_t>> words(static_cast<size_t>(stride) * snpCount_, 0);
  for (uint32_t j = 0; j < snpCount_; ++j) {
    std::copy_n(words_.begin() + static_cast<ptrdiff_t>(j) * stride_, stride_,
                words.begin() + static_cast<ptrdiff_t>(j) * stride);
  }
  words_ = std::move(words);
  stride_ = stride;
}

void AlleleMatrix::appendRow(std::span<const uint8_t> codes) {
  if (haplotypeCount_ == 0 && snpCount_ == 0) {
    snpCount_ = static_cast<uint32_t>(codes.size());
  }
  // The first row of an empty matrix also comes through here, as a stride of 0 has no room.
  if (haplotypeCount_ + 1 > stride_ * kCellsPerWord) Grow_rows(haplotypeCount_ + 1);
  const uint32_t row = haplotypeCount_++;
  const uint32_t count = std::min(static_cast<uint32_t>(codes.size()), snpCount_);
  for (uint32_t j = 0; j < count; ++j) set(row, j + 1, codes[j]);
}

AlleleMatrix AlleleMatrix::keepColumns(std::span<const uint32_t> columns) const {
  AlleleMatrix kept;
  kept.haplotypeCount_ = haplotypeCount_;
  // The stride is taken over, not worked out from the rows, because appendRow may have left it
  // wider and whole columns are copied.
  kept.stride_ = stride_;
  kept.snpCount_ = static_cast<uint32_t>(columns.size());
  kept.words_.reserve(static_cast<size_t>(stride_) * columns.size());
  for (uint32_t column : columns) {
    const std::span<const uint64_t> words = columnWords(column);
    kept.words_.insert(kept.words_.end(), words.begin(), words.end());
  }
  return kept;
}

void AlleleMatrix::keepColumnsInPlace(std::span<const uint32_t> columns) {
  size_t to = 0;
  for (uint32_t column : columns) {
    const size_t from = static_cast<size_t>(column - 1) * stride_;
    // from >= to, since the columns ascend: the copy never reads a word it
    // has already overwritten.
    if (from != to) std::copy_n(words_.begin() + static_cast<ptrdiff_t>(from), stride_,
                                words_.begin() + static_cast<ptrdiff_t>(to));
    to += stride_;
  }
  words_.resize(to);
  snpCount_ = static_cast<uint32_t>(columns.size());
}

void AlleleMatrix::reserveColumns(uint32_t snpCount) {
  words_.reserve(static_cast<size_t>(stride_) * snpCount);
}

void AlleleMatrix::addUnwrittenColumns(uint32_t snpCount) {
  if (snpCount <= snpCount_) return;
  // No value is given, so the new words hold anything until the caller writes them.
  words_.resize(static_cast<size_t>(stride_) * snpCount);
  snpCount_ = snpCount;
}

// Compares cell by cell because equal matrices may differ in stride, one grown by rows and the
// other built at its final size.
bool operator==(const AlleleMatrix& a, const AlleleMatrix& b) {
  if (a.haplotypeCount_ != b.haplotypeCount_ || a.snpCount_ != b.snpCount_) return false;
  for (uint32_t j = 1; j <= a.snpCount_; ++j) {
    for (uint32_t r = 0; r < a.haplotypeCount_; ++r) {
      if (a.cell(r, j) != b.cell(r, j)) return false;
    }
  }
  return true;
}

QM_WITH_POPCNT std::array<uint32_t, 4> AlleleMatrix::codeCounts(uint32_t column) const {
  constexpr uint64_t kLow = 0x5555555555555555ull;
  const std::span<const uint64_t> words = columnWords(column);
  const uint32_t full = haplotypeCount_ / kCellsPerWord;
  const uint32_t rest = haplotypeCount_ % kCellsPerWord;
  uint32_t one = 0, two = 0, three = 0;
  // Gathers each cell's two bits at its low position: codes 1, 2, 3 in rows 0 to 2 give low bits
  // at 0 and 4, high bits at 2 and 4, so each count rises by one.
  auto count = [&](uint64_t word, uint64_t rows) {
    const uint64_t low = word & kLow & rows;
    const uint64_t high = (word >> 1) & kLow & rows;
    one += static_cast<uint32_t>(std::popcount(low & ~high));
    two += static_cast<uint32_t>(std::popcount(high & ~low));
    three += static_cast<uint32_t>(std::popcount(low & high));
  };
  for (uint32_t w = 0; w < full; ++w) count(words[w], kLow);
  // Read only when rows are left over; with 64 rows there may be no third word.
  if (rest != 0) count(words[full], kLow & ((uint64_t{1} << (2u * rest)) - 1u));
  // Code 0 sets no bit to count, so it is what remains of the rows.
  return {haplotypeCount_ - one - two - three, one, two, three};
}

}  // namespace qm
