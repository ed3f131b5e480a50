#include "impute/window_candidates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <unordered_map>

#include "base/shared_pieces.h"
#include "impute/window_fill.h"
#include "impute/window_planes.h"

namespace qm {

namespace {

// The low bit of every two-bit cell of a packed word.
constexpr uint64_t kLowBits = 0x5555555555555555ull;

// Words of a column that hold rows, and the cells of the last one that do.
uint32_t Row_words(const AlleleMatrix& read) {
  return (read.haplotypeCount() + kCellsPerWord - 1) / kCellsPerWord;
}
uint64_t Last_word_rows(const AlleleMatrix& read) {
  const uint32_t rest = read.haplotypeCount() % kCellsPerWord;
  return rest == 0 ? kLowBits : kLowBits & ((uint64_t{1} << (2u * rest)) - 1u);
}

// Appends the missing cells of one column in row order, each marked as the
// fill-in treats it: an unphased heterozygote carries 3 on both rows of its
// pair, the first of them is drawn and the next missing row, its partner, is
// given the opposite allele without a draw.
void Add_column_cells(const AlleleMatrix& read, uint32_t column, std::vector<FillCell>& cells) {
  const std::span<const uint64_t> words = read.columnWords(column);
  const uint32_t wordCount = Row_words(read);
  bool hasPending = false;
  for (uint32_t x = 0; x < wordCount; ++x) {
    const uint64_t rows = x + 1 == wordCount ? Last_word_rows(read) : kLowBits;
    const uint64_t low = words[x] & kLowBits;
    const uint64_t high = (words[x] >> 1) & kLowBits;
    // Codes 0 and 3: both bits of the cell alike.
    for (uint64_t missing = ~(low ^ high) & rows; missing != 0; missing &= missing - 1) {
      const uint32_t row = x * kCellsPerWord + static_cast<uint32_t>(std::countr_zero(missing)) / 2u;
      FillCell cell;
      cell.row = row;
      cell.column = column;
      if (hasPending) {
        cell.partner = true;
        hasPending = false;
      } else {
        hasPending = read.cell(row, column) == kUnphasedAllele;
      }
      cells.push_back(cell);
    }
  }
}

}  // namespace

float Most_decided_share(std::span<const uint64_t> s1, std::span<const uint64_t> s2) {
  float p = 0.5f;
  for (size_t o = 0; o < s1.size(); ++o) {
    const uint64_t total = s1[o] + s2[o];
    // The share is a single-precision quotient of the two counts; a window
    // without evidence says nothing and stands at one half.
    const float ratio =
        total == 0 ? 0.5f : static_cast<float>(s1[o]) / static_cast<float>(total);
    // The most decided window wins. Only a strictly larger distance from one
    // half replaces the estimate, so on a tie the earlier window stays. Both
    // distances are single-precision values.
    if (std::fabs(2.0f * ratio - 1.0f) > std::fabs(2.0f * p - 1.0f)) p = ratio;
  }
  return p;
}

QM_WITH_POPCNT float Packed_window_probability(const AlleleMatrix& read, uint32_t target,
                                               uint32_t column,
                                               const std::vector<uint32_t>& neighbours,
                                               uint32_t width) {
  const size_t neighbourCount = neighbours.size();
  // A width of 0 leaves no window at all: the allele is a fair coin flip.
  if (width == 0 || width > neighbourCount) return 0.5f;
  const size_t windowCount = neighbourCount - width + 1;
  std::vector<const uint64_t*> neighbourWords(neighbourCount);
  std::vector<uint8_t> targetCodes(neighbourCount);
  for (size_t i = 0; i < neighbourCount; ++i) {
    neighbourWords[i] = read.columnWords(neighbours[i]).data();
    targetCodes[i] = read.cell(target, neighbours[i]);
  }
  // Per neighbour, for the 32 rows of the present word: the rows that do not
  // contradict the target there (missing or equal), and the missing ones.
  std::vector<uint64_t> agrees(neighbourCount);
  std::vector<uint64_t> missing(neighbourCount);
  std::vector<uint64_t> s1(windowCount, 0);
  std::vector<uint64_t> s2(windowCount, 0);
  const std::span<const uint64_t> here = read.columnWords(column);
  const uint32_t wordCount = Row_words(read);
  for (uint32_t x = 0; x < wordCount; ++x) {
    const uint64_t hereLow = here[x] & kLowBits;
    const uint64_t hereHigh = (here[x] >> 1) & kLowBits;
    const uint64_t rows1 = hereLow & ~hereHigh;
    const uint64_t rows2 = hereHigh & ~hereLow;
    if ((rows1 | rows2) == 0) continue;
    for (size_t i = 0; i < neighbourCount; ++i) {
      const uint64_t word = neighbourWords[i][x];
      const uint64_t low = word & kLowBits;
      const uint64_t high = (word >> 1) & kLowBits;
      const uint8_t code = targetCodes[i];
      const uint64_t equal = code == kAllele1   ? low & ~high
                             : code == kAllele2 ? high & ~low
                                                : low & high;
      missing[i] = kLowBits & ~(low | high);
      agrees[i] = missing[i] | equal;
    }
    for (size_t o = 0; o < windowCount; ++o) {
      uint64_t clean = rows1 | rows2;
      for (size_t i = o; i < o + width && clean != 0; ++i) clean &= agrees[i];
      if (clean == 0) continue;
      const uint64_t clean1 = clean & rows1;
      const uint64_t clean2 = clean & rows2;
      uint64_t matches1 = uint64_t{width} * static_cast<uint64_t>(std::popcount(clean1));
      uint64_t matches2 = uint64_t{width} * static_cast<uint64_t>(std::popcount(clean2));
      for (size_t i = o; i < o + width; ++i) {
        if ((missing[i] & clean) == 0) continue;
        matches1 -= static_cast<uint64_t>(std::popcount(missing[i] & clean1));
        matches2 -= static_cast<uint64_t>(std::popcount(missing[i] & clean2));
      }
      s1[o] += matches1;
      s2[o] += matches2;
    }
  }
  return Most_decided_share(s1, s2);
}

std::vector<FillCell> Fill_cells(const AlleleMatrix& read, uint32_t first, uint32_t end, uint32_t W,
                                 unsigned threads) {
  return Fill_cells(read, Make_window_planes(read), first, end, W, threads);
}

std::vector<FillCell> Fill_cells(const AlleleMatrix& read, const WindowPlanes& planes,
                                 uint32_t first, uint32_t end, uint32_t W, unsigned threads) {
  std::vector<FillCell> cells;
  for (uint32_t column = first; column < end; ++column) Add_column_cells(read, column, cells);
  // One column to a piece: the missing cells of a column whose rows agree
  // at the same neighbour columns share their estimate, made once.
  std::vector<size_t> columnStart;
  for (size_t index = 0; index < cells.size(); ++index) {
    if (index == 0 || cells[index].column != cells[index - 1].column) columnStart.push_back(index);
  }
  columnStart.push_back(cells.size());
  Share_pieces(columnStart.size() - 1, threads, [&](size_t piece) {
    // The estimate is a function of the column, the neighbour columns, the
    // target's codes there and the width alone.
    std::unordered_map<std::string, float> made;
    std::string key;
    for (size_t index = columnStart[piece]; index < columnStart[piece + 1]; ++index) {
      FillCell& cell = cells[index];
      if (cell.partner) continue;
      const std::vector<uint32_t> neighbours = Find_window(read, cell.row, cell.column, W);
      uint32_t width = W;
      // Too few known neighbours: this allele is estimated with windows as
      // wide as what it has. The narrower width is not carried on to later
      // alleles, which would otherwise all become coin flips after one row
      // without known neighbours.
      if (neighbours.size() < W) {
        cell.tooFewKnown = true;
        width = static_cast<uint32_t>(neighbours.size());
      }
      key.assign(reinterpret_cast<const char*>(neighbours.data()), neighbours.size() * sizeof(uint32_t));
      for (const uint32_t column : neighbours) key.push_back(static_cast<char>(read.cell(cell.row, column)));
      const auto [it, added] = made.try_emplace(key, 0.5f);
      if (added) {
        it->second = Plane_window_probability(read, planes, cell.row, cell.column, neighbours, width);
      }
      cell.p = it->second;
    }
  });
  return cells;
}

}  // namespace qm
