#include "impute/window_planes.h"

#include <algorithm>
#include <bit>

#include "impute/window_candidates.h"

namespace qm {

namespace {

// The low bit of every two-bit cell of a packed word.
constexpr uint64_t kLowBits = 0x5555555555555555ull;

// The four planes of 32 rows of one packed word, in the low halves: missing,
// then not contradicting codes 1, 2 and 3.
void Word_planes(uint64_t word, uint64_t rows, uint64_t out[4]) {
  const uint64_t low = word & kLowBits;
  const uint64_t high = (word >> 1) & kLowBits;
  const uint64_t missing = ~(low | high) & rows;
  out[0] = Gather_low_bits(missing);
  out[1] = Gather_low_bits(missing | (low & ~high));
  out[2] = Gather_low_bits(missing | (high & ~low));
  out[3] = Gather_low_bits(missing | (low & high));
}

}  // namespace

WindowPlanes Make_window_planes(const AlleleMatrix& read, uint32_t first, uint32_t last) {
  WindowPlanes planes;
  const uint32_t m = read.haplotypeCount();
  first = std::max<uint32_t>(first, 1);
  last = std::min(last, read.snpCount());
  if (m == 0 || first > last) return planes;
  const uint32_t n = last - first + 1;
  planes.firstColumn = first;
  const uint32_t packedCount = (m + kCellsPerWord - 1) / kCellsPerWord;
  planes.wordCount = (m + 63) / 64;
  planes.words.assign(static_cast<size_t>(n) * 4u * planes.wordCount, 0);
  const uint32_t rest = m % kCellsPerWord;
  const uint64_t lastRows = rest == 0 ? kLowBits : kLowBits & ((uint64_t{1} << (2u * rest)) - 1u);
  for (uint32_t j = first; j <= last; ++j) {
    const std::span<const uint64_t> packed = read.columnWords(j);
    uint64_t* out = planes.words.data() + static_cast<size_t>(j - first) * 4u * planes.wordCount;
    for (uint32_t p = 0; p < packedCount; ++p) {
      uint64_t half[4];
      Word_planes(packed[p], p + 1 == packedCount ? lastRows : kLowBits, half);
      // Packed word p holds rows 32 p .. 32 p + 31: the low or the high half
      // of plane word p / 2.
      const uint32_t shift = (p % 2u) * 32u;
      for (int c = 0; c < 4; ++c) out[4u * (p / 2u) + c] |= half[c] << shift;
    }
  }
  return planes;
}

namespace {

// The estimate, built once for each processor kind below.
[[gnu::always_inline]] inline float Estimate(const AlleleMatrix& read, const WindowPlanes& planes,
                                             uint32_t target, uint32_t column,
                                             const std::vector<uint32_t>& neighbours,
                                             uint32_t width) {
  const size_t neighbourCount = neighbours.size();
  // A width of 0 leaves no window at all: the allele is a fair coin flip.
  if (width == 0 || width > neighbourCount) return 0.5f;
  // The two runs below hold every window only for at most 2 width
  // neighbours, as the fill-in gives them; more go the general way.
  if (neighbourCount > 2u * static_cast<size_t>(width)) {
    return Packed_window_probability(read, target, column, neighbours, width);
  }
  const size_t windowCount = neighbourCount - width + 1;
  // Per neighbour: its missing plane and the plane of rows not contradicting
  // the target's code there.
  std::vector<const uint64_t*> missingPlane(neighbourCount);
  std::vector<const uint64_t*> agreePlane(neighbourCount);
  for (size_t i = 0; i < neighbourCount; ++i) {
    const uint64_t* words = planes.column(neighbours[i]);
    missingPlane[i] = words;
    agreePlane[i] = words + read.cell(target, neighbours[i]);
  }
  const uint64_t* here = planes.column(column);
  // Every window is width consecutive neighbours, and there are at most
  // 2 width of them (width on either side, or fewer and one window): the
  // first run is neighbours 0 .. width - 1, the second the rest. Window o
  // is the first run from o on and the second up to o + width - 1, so the
  // rows agreeing over it are the AND of a suffix of the first run and a
  // prefix of the second (either may be empty). An AND is exact whatever its
  // grouping, so the rows are the same as window by window. The ANDs only
  // shrink outward from the middle: once a suffix holds no row of the
  // column, no window starting there or earlier does, and once a prefix
  // holds none, no window ending there or later.
  // Beside each AND, the rows missing at one neighbour or more of the same
  // stretch (an OR) and at two or more: a clean row matches the target at
  // every window column but those where it is missing, so a window's
  // matches are width for each clean row, less one for each clean row
  // missing somewhere in it, exact unless some clean row is missing twice
  // or more there (then counted neighbour by neighbour).
  std::vector<uint64_t> suffix(width + 1), suffixOne(width + 1), suffixTwo(width + 1);
  std::vector<uint64_t> prefix(neighbourCount + 1), prefixOne(neighbourCount + 1),
      prefixTwo(neighbourCount + 1);
  std::vector<uint64_t> s1(windowCount, 0);
  std::vector<uint64_t> s2(windowCount, 0);
  const uint64_t* suffixAt = suffix.data();
  const uint64_t* suffixOneAt = suffixOne.data();
  const uint64_t* suffixTwoAt = suffixTwo.data();
  const uint64_t* prefixAt = prefix.data();
  const uint64_t* prefixOneAt = prefixOne.data();
  const uint64_t* prefixTwoAt = prefixTwo.data();
  uint64_t* s1At = s1.data();
  uint64_t* s2At = s2.data();
  for (uint32_t x = 0; x < planes.wordCount; ++x) {
    const size_t at = 4u * static_cast<size_t>(x);
    const uint64_t rows1 = here[at + 1] & ~here[at];
    const uint64_t rows2 = here[at + 2] & ~here[at];
    const uint64_t rows = rows1 | rows2;
    if (rows == 0) continue;
    // suffix[i]: the rows agreeing at neighbours i .. width - 1; from `low` on
    // it holds some.
    suffix[width] = rows;
    suffixOne[width] = 0;
    suffixTwo[width] = 0;
    size_t low = width;
    for (uint64_t all = rows; low > 0;) {
      all &= agreePlane[low - 1][at];
      if (all == 0) break;
      const uint64_t gap = missingPlane[low - 1][at];
      suffixTwo[low - 1] = suffixTwo[low] | (suffixOne[low] & gap);
      suffixOne[low - 1] = suffixOne[low] | gap;
      suffix[--low] = all;
    }
    // prefix[i]: the rows agreeing at neighbours width .. i - 1; up to
    // `high` it holds some.
    prefix[width] = rows;
    prefixOne[width] = 0;
    prefixTwo[width] = 0;
    size_t high = width;
    for (uint64_t all = rows; high < neighbourCount;) {
      all &= agreePlane[high][at];
      if (all == 0) break;
      const uint64_t gap = missingPlane[high][at];
      prefixTwo[high + 1] = prefixTwo[high] | (prefixOne[high] & gap);
      prefixOne[high + 1] = prefixOne[high] | gap;
      prefix[++high] = all;
    }
    // Windows o from low on whose end o + width lies at most at high.
    if (high < low + width) continue;
    const size_t lastWindow = std::min(windowCount - 1, high - width);
    // Every window at once, without branches (so that a processor with
    // eight-word population counts takes eight windows a step): width for
    // each clean row less one for each clean row missing in the window; then
    // the windows where some clean row is missing twice or more are counted
    // again neighbour by neighbour.
    const uint64_t widthCount = width;
    uint64_t twiceAny = 0;
    for (size_t o = low; o <= lastWindow; ++o) {
      const uint64_t clean = suffixAt[o] & prefixAt[o + width];
      const uint64_t once = suffixOneAt[o] | prefixOneAt[o + width];
      twiceAny |= clean & (suffixTwoAt[o] | prefixTwoAt[o + width] | (suffixOneAt[o] & prefixOneAt[o + width]));
      const uint64_t clean1 = clean & rows1;
      const uint64_t clean2 = clean & rows2;
      s1At[o] += widthCount * static_cast<uint64_t>(std::popcount(clean1)) -
                 static_cast<uint64_t>(std::popcount(clean1 & once));
      s2At[o] += widthCount * static_cast<uint64_t>(std::popcount(clean2)) -
                 static_cast<uint64_t>(std::popcount(clean2 & once));
    }
    if (twiceAny == 0) continue;
    for (size_t o = low; o <= lastWindow; ++o) {
      const size_t end = o + width;
      const uint64_t clean = suffix[o] & prefix[end];
      const uint64_t twice = suffixTwo[o] | prefixTwo[end] | (suffixOne[o] & prefixOne[end]);
      if ((clean & twice) == 0) continue;
      const uint64_t once = suffixOne[o] | prefixOne[end];
      // The one taken off for each row missing somewhere is given back, and
      // each row's missing cells taken off one by one.
      s1[o] += static_cast<uint64_t>(std::popcount(clean & rows1 & once));
      s2[o] += static_cast<uint64_t>(std::popcount(clean & rows2 & once));
      for (size_t i = o; i < end; ++i) {
        const uint64_t gap = missingPlane[i][at] & clean;
        s1[o] -= static_cast<uint64_t>(std::popcount(gap & rows1));
        s2[o] -= static_cast<uint64_t>(std::popcount(gap & rows2));
      }
    }
  }
  return Most_decided_share(s1, s2);
}

QM_WITH_POPCNT float Plain_estimate(const AlleleMatrix& read, const WindowPlanes& planes,
                                    uint32_t target, uint32_t column,
                                    const std::vector<uint32_t>& neighbours, uint32_t width) {
  return Estimate(read, planes, target, column, neighbours, width);
}

#if QM_HAS_WIDE_POPCNT
QM_WITH_WIDE_POPCNT float Wide_estimate(const AlleleMatrix& read, const WindowPlanes& planes,
                                        uint32_t target, uint32_t column,
                                        const std::vector<uint32_t>& neighbours, uint32_t width) {
  return Estimate(read, planes, target, column, neighbours, width);
}
#endif

}  // namespace

float Plane_window_probability(const AlleleMatrix& read, const WindowPlanes& planes,
                               uint32_t target, uint32_t column,
                               const std::vector<uint32_t>& neighbours, uint32_t width) {
#if QM_HAS_WIDE_POPCNT
  if (Wide_popcount_runs()) return Wide_estimate(read, planes, target, column, neighbours, width);
#endif
  return Plain_estimate(read, planes, target, column, neighbours, width);
}

}  // namespace qm
