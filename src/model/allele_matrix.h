// The allele matrix of a run: haplotype rows by SNP columns, every cell a
// two-bit allele code, held SNP-major so that the pair counts of the LD
// measures and the pattern scans of the tag searches walk contiguous words.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/default_init_allocator.h"

namespace qm {

// Allele codes held in the cells.
inline constexpr uint8_t kMissingAllele = 0;   // allele not observed
inline constexpr uint8_t kAllele1 = 1;         // first allele of the SNP
inline constexpr uint8_t kAllele2 = 2;         // second allele of the SNP
inline constexpr uint8_t kUnphasedAllele = 3;  // heterozygous site of unknown phase

// Cells of one column live in consecutive 64-bit words, 32 cells a word:
// row r sits in bits 2(r mod 32) and 2(r mod 32)+1 of the column's word r/32.
// Bits past the last row are 0. Columns are numbered 1..snpCount, as the
// block and tag stages number the SNPs of the working matrix.
inline constexpr uint32_t kCellsPerWord = 32;

// Put before a function that counts bits of packed words: it is built twice,
// once with the processor's population-count instruction and once without,
// and the loader picks the one the machine runs, so the plain build keeps
// running on every x86-64.
// Sanitizer builds keep one plain version: the loader's choice runs before
// their runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QM_WITH_POPCNT [[gnu::target_clones("popcnt", "default")]]
#else
#define QM_WITH_POPCNT
#endif

// Put before a second build of a counting loop for processors that count the
// bits of eight words at once (AVX-512 population counts); a caller takes it
// only when Wide_popcount_runs() says the machine has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QM_HAS_WIDE_POPCNT 1
#define QM_WITH_WIDE_POPCNT [[gnu::target("avx512f,avx512vl,avx512bw,avx512vpopcntdq")]]
inline bool Wide_popcount_runs() {
  static const bool runs = __builtin_cpu_supports("avx512vpopcntdq") &&
                           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
  return runs;
}
#else
#define QM_HAS_WIDE_POPCNT 0
inline bool Wide_popcount_runs() { return false; }
#endif

// The low bits of the 32 cells of a packed word (bits 0, 2, ..., 62)
// gathered into its low 32 bits, cell r's bit at position r.
inline uint64_t Gather_low_bits(uint64_t x) {
  x &= 0x5555555555555555ull;
  x = (x | (x >> 1)) & 0x3333333333333333ull;
  x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
  return x;
}

// Code of row `row` in the packed words of one column (columnWords).
inline uint8_t Column_cell(std::span<const uint64_t> words, uint32_t row) {
  return static_cast<uint8_t>((words[row / kCellsPerWord] >> (2u * (row % kCellsPerWord))) & 3u);
}

class AlleleMatrix {
 public:
  AlleleMatrix() = default;
  // haplotypeCount rows by snpCount columns, every cell missing.
  AlleleMatrix(uint32_t haplotypeCount, uint32_t snpCount);

  uint32_t haplotypeCount() const { return haplotypeCount_; }
  uint32_t snpCount() const { return snpCount_; }
  bool empty() const { return haplotypeCount_ == 0 || snpCount_ == 0; }

  // Code of row 0..haplotypeCount-1 at column 1..snpCount.
  uint8_t cell(uint32_t row, uint32_t column) const {
    const uint64_t word = words_[Word_index(row, column)];
    return static_cast<uint8_t>((word >> Shift(row)) & 3u);
  }
  // Stores code (0..3) at row, column.
  void set(uint32_t row, uint32_t column, uint8_t code) {
    uint64_t& word = words_[Word_index(row, column)];
    word = (word & ~(uint64_t{3} << Shift(row))) | (uint64_t{code & 3u} << Shift(row));
  }

  // Words per column: haplotypeCount / 32 rounded up (at least the rows held).
  uint32_t wordsPerColumn() const { return stride_; }
  // The packed cells of one column (1..snpCount).
  std::span<const uint64_t> columnWords(uint32_t column) const {
    return {words_.data() + static_cast<size_t>(column - 1) * stride_, stride_};
  }

  // The packed cells of one column (1..snpCount) to be written in place, by
  // a reader that fills columns side by side; the writer keeps the bits past
  // the last row 0.
  std::span<uint64_t> columnWordsToWrite(uint32_t column) {
    return {words_.data() + static_cast<size_t>(column - 1) * stride_, stride_};
  }

  // Replaces the cells of column 1..snpCount by packed words (as
  // appendColumnWords takes them); cells past the last row are cleared.
  void setColumnWords(uint32_t column, std::span<const uint64_t> words);
  // Appends a column of haplotypeCount codes (a reader that goes SNP by SNP).
  void appendColumn(std::span<const uint8_t> codes);
  // Appends a column given as packed words (wordsPerColumn of them, cell r
  // at bits 2(r mod 32) of word r / 32); cells past the last row are cleared.
  // The row count must be fixed before (the constructor or a first column).
  void appendColumnWords(std::span<const uint64_t> words);
  // Removes the last column (a reader that finds, once it is in, that the
  // column is not to be used).
  void dropLastColumn();
  // Appends a row of snpCount codes (a reader that goes haplotype by
  // haplotype); the first row fixes snpCount. Storage grows by doubling.
  void appendRow(std::span<const uint8_t> codes);
  // Keeps the listed columns (1-based, ascending), in that order.
  AlleleMatrix keepColumns(std::span<const uint32_t> columns) const;
  // The same as keepColumns, made inside this matrix so that no second matrix
  // is held: a kept column only moves towards the first, so the words are
  // compacted front to back. Storage is not given back (a smaller copy would
  // need both at once); columns appended later reuse it.
  void keepColumnsInPlace(std::span<const uint32_t> columns);
  // Makes room for columns up to snpCount in all without a new allocation
  // (a reader that knows how many SNPs may come); rows must be fixed before.
  void reserveColumns(uint32_t snpCount);

  // Sets the column count to snpCount (not below the present one) without
  // writing the new columns' storage: the caller promises to write every new
  // column (setColumnWords, columnWordsToWrite) before the matrix is used
  // otherwise. Lets
  // several threads fill the columns of a reader, each being the first to
  // touch its own part of the storage. Rows must be fixed before; within what
  // reserveColumns set aside the storage does not move.
  void addUnwrittenColumns(uint32_t snpCount);

  // The storage that reserveColumns set aside, as an address range: for a
  // reader that asks the system how to back it before it is written.
  std::span<const std::byte> reservedStorage() const {
    return std::as_bytes(std::span<const uint64_t>(words_.data(), words_.capacity()));
  }

  // How many rows of one column (1..snpCount) hold each code 0..3, counted
  // a packed word at a time.
  std::array<uint32_t, 4> codeCounts(uint32_t column) const;

  // Bytes held by the cells.
  size_t packedBytes() const { return words_.size() * sizeof(uint64_t); }

  friend bool operator==(const AlleleMatrix& a, const AlleleMatrix& b);

 private:
  size_t Word_index(uint32_t row, uint32_t column) const {
    return static_cast<size_t>(column - 1) * stride_ + row / kCellsPerWord;
  }
  static uint32_t Shift(uint32_t row) { return 2u * (row % kCellsPerWord); }
  void Grow_rows(uint32_t rows);

  uint32_t haplotypeCount_ = 0;  // rows
  uint32_t snpCount_ = 0;        // columns
  uint32_t stride_ = 0;          // words per column (capacity of rows / 32)
  std::vector<uint64_t, DefaultInitAllocator<uint64_t>> words_;  // column after column, stride_ words each
};

}  // namespace qm
