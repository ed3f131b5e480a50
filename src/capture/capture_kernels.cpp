#include "capture/capture_kernels.h"

#include <algorithm>
#include <bit>

#include "base/shared_pieces.h"

namespace qm {

namespace {

bool Same_chromosome(const SnpRecord& a, const SnpRecord& b) {
  return a.chromosome == b.chromosome;
}

bool Within(const SnpRecord& a, const SnpRecord& b, uint32_t aColumn, uint32_t bColumn,
            const CaptureWindow& window) {
  if (!Same_chromosome(a, b)) return false;
  if (window.windowSize == 0) return true;
  if (window.byPosition) {
    const int64_t distance = a.position > b.position ? a.position - b.position
                                                     : b.position - a.position;
    return distance <= int64_t{window.windowSize} * 1000;
  }
  const uint32_t distance = aColumn > bColumn ? aColumn - bColumn : bColumn - aColumn;
  return distance <= window.windowSize;
}

}  // namespace

CapturePlanes Make_capture_planes(const AlleleMatrix& matrix, uint32_t threadCount) {
  CapturePlanes planes;
  planes.rowCount = matrix.haplotypeCount();
  planes.columnCount = matrix.snpCount();
  planes.wordsPerColumn = (planes.rowCount + 63) / 64;
  const size_t size = static_cast<size_t>(planes.wordsPerColumn) * planes.columnCount;
  planes.second.assign(size, 0);
  planes.called.assign(size, 0);
  constexpr uint32_t kColumnsPerPiece = 1024;
  Share_column_runs(planes.columnCount, kColumnsPerPiece, threadCount, [&](size_t, uint32_t first, uint32_t end) {
    for (uint32_t column = first; column < end; ++column) {
      const std::span<const uint64_t> words = matrix.columnWords(column);
      uint64_t* second = planes.second.data() + static_cast<size_t>(column - 1) * planes.wordsPerColumn;
      uint64_t* called = planes.called.data() + static_cast<size_t>(column - 1) * planes.wordsPerColumn;
      // Two packed words of 32 cells make one plane word of 64 rows. Code 1
      // is low bit only, code 2 high bit only; 0 and 3 are neither.
      const uint32_t cellWords = (planes.rowCount + kCellsPerWord - 1) / kCellsPerWord;
      for (uint32_t w = 0; w < cellWords; ++w) {
        const uint64_t cells = words[w];
        const uint64_t low = Gather_low_bits(cells);
        const uint64_t high = Gather_low_bits(cells >> 1);
        const uint64_t two = high & ~low;
        const uint64_t any = high ^ low;
        const uint32_t shift = (w % 2) * 32;
        second[w / 2] |= two << shift;
        called[w / 2] |= any << shift;
      }
    }
  });
  return planes;
}

double R2_of_counts(uint64_t n, uint64_t x, uint64_t y, uint64_t xy) {
  if (n == 0 || x == 0 || y == 0 || x == n || y == n) return 0.0;
  const int64_t d = static_cast<int64_t>(n * xy) - static_cast<int64_t>(x * y);
  // Below 8192 rows d^2 and the denominator are below 2^48, exact in a
  // double, so the one division gives the correctly rounded quotient of the
  // two integers (what exact integer arithmetic and one division give).
  const double numerator = static_cast<double>(d) * static_cast<double>(d);
  const double denominator = static_cast<double>(x * (n - x)) * static_cast<double>(y * (n - y));
  const double r2 = numerator / denominator;
  return r2 < 1.0 ? r2 : 1.0;
}

QM_WITH_POPCNT
double Pair_r2(const CapturePlanes& planes, uint32_t a, uint32_t b) {
  const uint64_t* sa = planes.second.data() + static_cast<size_t>(a - 1) * planes.wordsPerColumn;
  const uint64_t* ca = planes.called.data() + static_cast<size_t>(a - 1) * planes.wordsPerColumn;
  const uint64_t* sb = planes.second.data() + static_cast<size_t>(b - 1) * planes.wordsPerColumn;
  const uint64_t* cb = planes.called.data() + static_cast<size_t>(b - 1) * planes.wordsPerColumn;
  uint64_t n = 0, x = 0, y = 0, xy = 0;
  for (uint32_t w = 0; w < planes.wordsPerColumn; ++w) {
    const uint64_t both = ca[w] & cb[w];
    n += static_cast<uint64_t>(std::popcount(both));
    x += static_cast<uint64_t>(std::popcount(sa[w] & cb[w]));
    y += static_cast<uint64_t>(std::popcount(sb[w] & ca[w]));
    xy += static_cast<uint64_t>(std::popcount(sa[w] & sb[w]));
  }
  return R2_of_counts(n, x, y, xy);
}

bool Positions_known(std::span<const SnpRecord> snps) {
  for (const SnpRecord& snp : snps) {
    if (snp.position <= 0) return false;
  }
  return true;
}

std::vector<ColumnSpan> Capture_windows(std::span<const SnpRecord> snps,
                                        const CaptureWindow& window) {
  const uint32_t count = static_cast<uint32_t>(snps.size());
  std::vector<ColumnSpan> spans(count);
  if (window.windowSize == 0) {
    // The whole chromosome: the run of columns of the same chromosome name,
    // found once for the run rather than walked from every column.
    for (uint32_t start = 1; start <= count;) {
      uint32_t end = start;
      while (end < count && Same_chromosome(snps[start - 1], snps[end])) ++end;
      for (uint32_t c = start; c <= end; ++c) spans[c - 1] = ColumnSpan{start, end};
      start = end + 1;
    }
    return spans;
  }
  for (uint32_t c = 1; c <= count; ++c) {
    uint32_t first = c;
    while (first > 1 && Within(snps[c - 1], snps[first - 2], c, first - 1, window)) --first;
    uint32_t last = c;
    while (last < count && Within(snps[c - 1], snps[last], c, last + 1, window)) ++last;
    spans[c - 1] = ColumnSpan{first, last};
  }
  return spans;
}

}  // namespace qm

namespace qm {

double Source_r2(const PairSource& source, uint32_t a, uint32_t b) {
  if (!source.blockOf.empty() && source.crossBlock &&
      source.blockOf[a - 1] != source.blockOf[b - 1]) {
    return a < b ? source.crossBlock(a, b) : source.crossBlock(b, a);
  }
  return Pair_r2(*source.planes, a, b);
}

double Source_r2_unless_below(const PairSource& source, uint32_t a, uint32_t b, double best) {
  if (source.blockOf.empty() || !source.crossBlock || !source.crossUnlessBelow ||
      source.blockOf[a - 1] == source.blockOf[b - 1]) {
    return Source_r2(source, a, b);
  }
  return a < b ? source.crossUnlessBelow(a, b, best) : source.crossUnlessBelow(b, a, best);
}

}  // namespace qm
