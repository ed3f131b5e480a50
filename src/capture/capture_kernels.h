// The counting kernels of SNP-level capture: the kept columns as two bit
// planes each (allele 2 and called), r-square of two columns from four
// population counts, and the window of columns a SNP is paired with.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "model/allele_matrix.h"
#include "model/snp_record.h"

namespace qm {

// The columns of an allele matrix as bit planes, 64 rows a word: for every
// column one plane of the rows holding allele 2 and one of the rows holding
// an allele at all (codes 1 and 2; missing and unphased cells are in
// neither). Every row counts once: the long face weighs all rows 1.
struct CapturePlanes {
  uint32_t rowCount = 0;           // haplotype rows
  uint32_t columnCount = 0;        // columns, numbered 1..columnCount
  uint32_t wordsPerColumn = 0;     // rowCount / 64 rounded up
  std::vector<uint64_t> second;    // allele-2 plane, column after column
  std::vector<uint64_t> called;    // called plane, column after column

  std::span<const uint64_t> secondOf(uint32_t column) const {
    return {second.data() + static_cast<size_t>(column - 1) * wordsPerColumn, wordsPerColumn};
  }
  std::span<const uint64_t> calledOf(uint32_t column) const {
    return {called.data() + static_cast<size_t>(column - 1) * wordsPerColumn, wordsPerColumn};
  }
  // True when row holds allele 2 at column.
  bool secondAt(uint32_t column, uint32_t row) const {
    return (secondOf(column)[row / 64] >> (row % 64)) & 1u;
  }
  // True when row holds allele 1 or 2 at column.
  bool calledAt(uint32_t column, uint32_t row) const {
    return (calledOf(column)[row / 64] >> (row % 64)) & 1u;
  }
};

// The bit planes of every column of matrix, made in pieces on threadCount
// threads.
CapturePlanes Make_capture_planes(const AlleleMatrix& matrix, uint32_t threadCount);

// r-square of two 0/1 variables observed together on n rows, x and y of
// them 1 in each, xy 1 in both: (n xy - x y)^2 / (x (n - x) y (n - y)),
// formed from exact integers and one division, so that any program doing
// the same gets the same bits. 0 when either variable does not vary.
double R2_of_counts(uint64_t n, uint64_t x, uint64_t y, uint64_t xy);

// r-square of columns a and b over the rows called at both.
double Pair_r2(const CapturePlanes& planes, uint32_t a, uint32_t b);

// Which SNPs a SNP is paired with: those of its chromosome within
// windowSize of it, in kb of position when positions are known, otherwise
// in SNPs (columns) counted from it; windowSize 0 is the whole chromosome.
struct CaptureWindow {
  uint32_t windowSize = 250;   // kb, or SNPs when positions are unknown; 0: no limit
  bool byPosition = true;      // positions known for every SNP: the window is in kb
};

// True when every record has a position, so that windows are in kb.
bool Positions_known(std::span<const SnpRecord> snps);

// For every column c (1-based; entry c - 1), the first and last column of
// its window: the run of neighbouring columns of its chromosome, walking
// outward from c while each stays within the window (the input is in
// position order within a chromosome).
struct ColumnSpan {
  uint32_t first = 0;  // first column of the window
  uint32_t last = 0;   // last column of the window
};
std::vector<ColumnSpan> Capture_windows(std::span<const SnpRecord> snps,
                                        const CaptureWindow& window);

// r-square of a pair of columns a < b, given to the capture computations
// when the rows are not phased across the whole region.
using PairR2 = std::function<double(uint32_t a, uint32_t b)>;

}  // namespace qm

namespace qm {

// Where the r-square of a pair of columns comes from: the bit planes, or,
// for two columns of different blocks when blockOf is given, crossBlock
// (rows phased only within each block carry no phase between blocks).
struct PairSource {
  const CapturePlanes* planes = nullptr;  // the rows' bit planes
  std::vector<uint32_t> blockOf;          // block number of each column (entry c - 1); empty: one phase throughout
  PairR2 crossBlock;                      // r-square of two columns of different blocks; used when blockOf is given
  std::function<double(uint32_t a, uint32_t b, double best)> crossUnlessBelow;  // crossBlock(a, b), or -1 when it is proved below best without it; empty: none
};

// r-square of columns a and b from source.
double Source_r2(const PairSource& source, uint32_t a, uint32_t b);

// Source_r2 of columns a and b, or -1 when they lie in different blocks
// and their r-square is proved below best without working it out
// (crossUnlessBelow).
double Source_r2_unless_below(const PairSource& source, uint32_t a, uint32_t b, double best);

}  // namespace qm
