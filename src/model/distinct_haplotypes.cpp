#include "model/distinct_haplotypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

#include "model/weights.h"

namespace qm {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Splits the patterns ids of the listed rows by their codes at one column:
// each (old pattern, code) pair gets a new number the first time a row of the
// list meets it, so patterns stay numbered by first appearance.
void Split_by_column(const AlleleMatrix& matrix, std::span<const uint32_t> rows, uint32_t column,
                     std::vector<uint32_t>& ids, uint32_t& count, std::vector<uint32_t>& split) {
  split.assign(static_cast<size_t>(count) * 4, kNone);
  const std::span<const uint64_t> words = matrix.columnWords(column);
  uint32_t next = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    uint32_t& slot = split[static_cast<size_t>(ids[i]) * 4 + Column_cell(words, rows[i])];
    if (slot == kNone) slot = next++;
    ids[i] = slot;
  }
  count = next;
}

// The patterns of all rows from their ids: the first row of a pattern
// represents it, and its weight is the sum of its rows' weights in row order.
DistinctHaplotypes Collect(const std::vector<uint32_t>& ids, uint32_t count,
                           std::span<const float> weights) {
  DistinctHaplotypes patterns;
  patterns.rows.assign(count, 0);
  patterns.weights.assign(count, 0.0f);
  std::vector<uint8_t> seen(count, 0);
  for (uint32_t r = 0; r < ids.size(); ++r) {
    const uint32_t id = ids[r];
    if (!seen[id]) {
      seen[id] = 1;
      patterns.rows[id] = r;
      patterns.weights[id] = weights[r];
    } else {
      patterns.weights[id] += weights[r];
    }
  }
  return patterns;
}

// Columns whose codes fit together in one 64-bit key, two bits a column.
constexpr uint32_t kKeyColumns = 32;
// Keys of at most this many bits index a table directly; longer ones are hashed.
constexpr uint32_t kDirectKeyBits = 12;

// True when the first m weights are all exactly 1 and a float sum of them
// stays exact (at most 2^24 rows): then the float sum of any of them, added in
// any order, is the number of rows added.
bool Unit_rows(std::span<const float> weights, uint32_t m) {
  if (m > kExactUnitRows) return false;
  // Bit patterns (1.0f has one) differing from 1.0f's, gathered by OR, which
  // runs as vector operations.
  uint32_t differ = 0;
  for (uint32_t r = 0; r < m; ++r) differ |= std::bit_cast<uint32_t>(weights[r]) ^ 0x3F800000u;
  return differ == 0;
}

// Columns up to which Sliced_patterns is used: its cost grows with the
// number of distinct leading parts of the patterns, which wide ranges make large.
constexpr uint32_t kSlicedColumns = 5;

// Bits of rows in a column's packed words: the low bit of each row's cell.
constexpr uint64_t kLowBits = 0x5555555555555555ull;

// Rows of a group set in the words first..last-1 of its bits, and none elsewhere.
struct WordRange {
  uint32_t first = 0;
  uint32_t last = 0;
};

// Rows set in the words of a range.
QM_WITH_POPCNT uint32_t Rows_in(const uint64_t* bits, WordRange range) {
  uint32_t count = 0;
  for (uint32_t w = range.first; w < range.last; ++w) count += static_cast<uint32_t>(std::popcount(bits[w]));
  return count;
}

// The split of rows by their codes at a list of columns, on the packed words.
class RowSplitter {
 public:
  RowSplitter(const AlleleMatrix& matrix, std::span<const uint32_t> columns)
      : matrix_(matrix), columns_(columns),
        wordCount_((matrix.haplotypeCount() + kCellsPerWord - 1) / kCellsPerWord),
        parts_(std::make_unique_for_overwrite<uint64_t[]>(columns.size() * 4 * size_t{wordCount_})) {}

  // Splits the group (bits over range) at columns[level] and each part at the
  // columns after it; a part left after the last column is a pattern, given
  // to found as its lowest row and its row count. Each level has its own four
  // part buffers, and a part is split further before its siblings are, so no
  // buffer is overwritten while it is still to be read.
  template <typename Found>
  void split(const uint64_t* group, WordRange range, size_t level, Found& found) {
    if (level == columns_.size()) {
      const uint32_t row = range.first * kCellsPerWord +
                           static_cast<uint32_t>(std::countr_zero(group[range.first])) / 2;
      found(row, Rows_in(group, range));
      return;
    }
    const std::span<const uint64_t> words = matrix_.columnWords(columns_[level]);
    uint64_t* parts = parts_.get() + level * 4 * size_t{wordCount_};
    std::array<WordRange, 4> ranges{};
    std::array<bool, 4> seen{};
    for (uint32_t w = range.first; w < range.last; ++w) {
      const uint64_t low = words[w] & kLowBits;
      const uint64_t high = (words[w] >> 1) & kLowBits;
      const uint64_t in = group[w];
      const std::array<uint64_t, 4> byCode{in & ~high & ~low, in & ~high & low, in & high & ~low,
                                           in & high & low};
      for (uint32_t code = 0; code < 4; ++code) {
        parts[code * size_t{wordCount_} + w] = byCode[code];
        if (byCode[code] != 0) {
          if (!seen[code]) {
            seen[code] = true;
            ranges[code].first = w;
          }
          ranges[code].last = w + 1;
        }
      }
    }
    for (uint32_t code = 0; code < 4; ++code) {
      if (seen[code]) split(parts + code * size_t{wordCount_}, ranges[code], level + 1, found);
    }
  }

  uint32_t wordCount() const { return wordCount_; }

 private:
  const AlleleMatrix& matrix_;
  std::span<const uint32_t> columns_;
  uint32_t wordCount_;
  // Per level, four parts of wordCount_ words, left unset: a split writes
  // every word of its group's range, and only those are read.
  std::unique_ptr<uint64_t[]> parts_;
};

// The patterns of all rows (at least one) over the listed columns (at most
// kSlicedColumns) for unit weights, found on the packed words: the rows are
// split by their code at one column after the other, 32 rows a word, each
// split reading only the words between its group's first and last rows. A
// pattern's lowest row represents it and its weight is its row count, which
// is the float sum of its unit weights (at most 2^24 rows). The patterns are
// put in order of their lowest rows, the order of first appearance.
DistinctHaplotypes Sliced_patterns(const AlleleMatrix& matrix, std::span<const uint32_t> columns) {
  const uint32_t m = matrix.haplotypeCount();
  RowSplitter splitter(matrix, columns);
  const uint32_t wordCount = splitter.wordCount();
  std::vector<uint64_t> all(wordCount, kLowBits);
  if (m % kCellsPerWord != 0) {
    all[wordCount - 1] = kLowBits & ((uint64_t{1} << (2 * (m % kCellsPerWord))) - 1);
  }
  std::vector<std::pair<uint32_t, uint32_t>> found;  // lowest row, row count
  auto add = [&found](uint32_t row, uint32_t count) { found.emplace_back(row, count); };
  splitter.split(all.data(), WordRange{0, wordCount}, 0, add);
  std::sort(found.begin(), found.end());
  DistinctHaplotypes patterns;
  for (const auto& [row, count] : found) {
    patterns.rows.push_back(row);
    patterns.weights.push_back(static_cast<float>(count));
  }
  return patterns;
}

// The patterns of all rows over the listed columns (at most kKeyColumns),
// each row's codes packed into a 64-bit key read off the columns' packed
// words; keys are numbered by first appearance, as Pattern_ids numbers
// patterns, and each pattern's weight is summed in row order, as Collect sums
// it. The cost is about rows x columns simple steps plus one table look-up a
// row, whatever the number of patterns.
DistinctHaplotypes Keyed_patterns(const AlleleMatrix& matrix, std::span<const float> weights,
                                  std::span<const uint32_t> columns) {
  const uint32_t m = matrix.haplotypeCount();
  DistinctHaplotypes patterns;
  std::vector<uint64_t> keys(m, 0);
  for (const uint32_t column : columns) {
    const std::span<const uint64_t> words = matrix.columnWords(column);
    for (uint32_t w = 0, row = 0; row < m; ++w) {
      uint64_t word = words[w];
      const uint32_t end = m - row < kCellsPerWord ? m : row + kCellsPerWord;
      for (; row < end; ++row, word >>= 2) keys[row] = (keys[row] << 2) | (word & 3u);
    }
  }
  // The pattern number of each row, a new pattern numbered when its first
  // row is met. keys is reused to hold the numbers.
  auto number = [&](uint32_t& slot, uint32_t r) {
    if (slot == kNone) {
      slot = patterns.count();
      patterns.rows.push_back(r);
    }
    keys[r] = slot;
  };
  const uint32_t keyBits = 2 * static_cast<uint32_t>(columns.size());
  if (keyBits <= kDirectKeyBits) {
    std::vector<uint32_t> idOfKey(size_t{1} << keyBits, kNone);
    for (uint32_t r = 0; r < m; ++r) number(idOfKey[keys[r]], r);
  } else {
    // Open addressing over a power-of-two table at most half full; a slot
    // holds a pattern number, whose key is that of its first row.
    uint32_t tableSize = 16;
    while (tableSize < 2 * m) tableSize *= 2;
    std::vector<uint32_t> table(tableSize, kNone);
    std::vector<uint64_t> patternKey;
    for (uint32_t r = 0; r < m; ++r) {
      const uint64_t key = keys[r];
      uint32_t slot = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (tableSize - 1);
      while (table[slot] != kNone && patternKey[table[slot]] != key) {
        slot = (slot + 1) & (tableSize - 1);
      }
      if (table[slot] == kNone) patternKey.push_back(key);
      number(table[slot], r);
    }
  }
  const uint32_t count = patterns.count();
  if (Unit_rows(weights, m)) {
    // Each weight is the number of the pattern's rows. Four banks of counts
    // taken in turn let successive rows of one pattern count independently.
    std::vector<uint32_t> rowsOf(static_cast<size_t>(count) * 4, 0);
    for (uint32_t r = 0; r < m; ++r) rowsOf[static_cast<size_t>(keys[r]) * 4 + (r & 3u)] += 1;
    patterns.weights.resize(count);
    for (uint32_t p = 0; p < count; ++p) {
      const uint32_t* banks = &rowsOf[static_cast<size_t>(p) * 4];
      patterns.weights[p] = static_cast<float>(banks[0] + banks[1] + banks[2] + banks[3]);
    }
    return patterns;
  }
  patterns.weights.assign(count, 0.0f);
  std::vector<uint8_t> started(count, 0);
  for (uint32_t r = 0; r < m; ++r) {
    const uint64_t p = keys[r];
    if (!started[p]) {
      started[p] = 1;
      patterns.weights[p] = weights[r];
    } else {
      patterns.weights[p] += weights[r];
    }
  }
  return patterns;
}

std::vector<uint32_t> All_rows(uint32_t m) {
  std::vector<uint32_t> rows(m);
  for (uint32_t r = 0; r < m; ++r) rows[r] = r;
  return rows;
}

}  // namespace

std::vector<uint32_t> Pattern_ids(const AlleleMatrix& matrix, std::span<const uint32_t> rows,
                                  uint32_t first, uint32_t last, uint32_t& count) {
  std::vector<uint32_t> ids(rows.size(), 0);
  count = rows.empty() ? 0 : 1;
  std::vector<uint32_t> split;
  for (uint32_t s = first; s <= last && s >= first; ++s) {
    Split_by_column(matrix, rows, s, ids, count, split);
  }
  return ids;
}

DistinctHaplotypes Distinct_range(const AlleleMatrix& matrix, std::span<const float> weights,
                                  uint32_t first, uint32_t last) {
  if (first <= last && last - first < kKeyColumns && matrix.haplotypeCount() != 0) {
    std::vector<uint32_t> columns;
    for (uint32_t s = first; s <= last; ++s) columns.push_back(s);
    if (columns.size() <= kSlicedColumns && Unit_rows(weights, matrix.haplotypeCount())) {
      return Sliced_patterns(matrix, columns);
    }
    return Keyed_patterns(matrix, weights, columns);
  }
  const std::vector<uint32_t> rows = All_rows(matrix.haplotypeCount());
  uint32_t count = 0;
  const std::vector<uint32_t> ids = Pattern_ids(matrix, rows, first, last, count);
  return Collect(ids, count, weights);
}

DistinctHaplotypes Distinct_columns(const AlleleMatrix& matrix, std::span<const float> weights,
                                    std::span<const uint32_t> columns) {
  if (!columns.empty() && columns.size() <= kKeyColumns && matrix.haplotypeCount() != 0) {
    if (columns.size() <= kSlicedColumns && Unit_rows(weights, matrix.haplotypeCount())) {
      return Sliced_patterns(matrix, columns);
    }
    return Keyed_patterns(matrix, weights, columns);
  }
  const std::vector<uint32_t> rows = All_rows(matrix.haplotypeCount());
  std::vector<uint32_t> ids(rows.size(), 0);
  uint32_t count = rows.empty() ? 0 : 1;
  std::vector<uint32_t> split;
  for (const uint32_t column : columns) Split_by_column(matrix, rows, column, ids, count, split);
  return Collect(ids, count, weights);
}

uint64_t Count_missing(const AlleleMatrix& matrix) {
  uint64_t missing = 0;
  for (uint32_t j = 1; j <= matrix.snpCount(); ++j) {
    const std::array<uint32_t, 4> counts = matrix.codeCounts(j);
    missing += counts[kMissingAllele] + counts[kUnphasedAllele];
  }
  return missing;
}

}  // namespace qm
