#include "impute/window_planes.h"

#include <algorithm>
#include <bit>

#include "impute/window_candidates.h"

namespace qm {

namespace {

// The low bit of every two-bit cell of a packed word.
constexpr uint64_t kLowBits = 0x5555555555555555ull;

// The low bits of the 32 cells of a packed word gathered into 32 bits, cell
// r's bit at position r.
uint64_t Gather_low_bits(uint64_t x) {
  x &= kLowBits;
  x = (x | (x >> 1)) & 0x3333333333333333ull;
  x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
  return x;
}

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

WindowPlanes Make_window_planes(const AlleleMatrix& read) {
  WindowPlanes planes;
  const uint32_t m = read.haplotypeCount();
  const uint32_t n = read.snpCount();
  if (m == 0 || n == 0) return planes;
  const uint32_t packedCount = (m + kCellsPerWord - 1) / kCellsPerWord;
  planes.wordCount = (m + 63) / 64;
  planes.words.assign(static_cast<size_t>(n) * 4u * planes.wordCount, 0);
  const uint32_t rest = m % kCellsPerWord;
  const uint64_t lastRows = rest == 0 ? kLowBits : kLowBits & ((uint64_t{1} << (2u * rest)) - 1u);
  for (uint32_t j = 1; j <= n; ++j) {
    const std::span<const uint64_t> packed = read.columnWords(j);
    uint64_t* out = planes.words.data() + static_cast<size_t>(j - 1) * 4u * planes.wordCount;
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

QM_WITH_POPCNT float Plane_window_probability(const AlleleMatrix& read, const WindowPlanes& planes,
                                              uint32_t target, uint32_t column,
                                              const std::vector<uint32_t>& neighbours,
                                              uint32_t width) {
  const size_t neighbourCount = neighbours.size();
  // A width of 0 leaves no window at all: the allele is a fair coin flip.
  if (width == 0 || width > neighbourCount) return 0.5f;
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
  // The rows agreeing over every window are the AND of width consecutive
  // agree words. Cut the neighbours into runs of `width` from the first: a
  // window starting at a run's start is that run whole (its suffix AND from
  // the start), any other is the suffix AND of its first run from its start
  // with the prefix AND of the next run up to its end. An AND is exact
  // whatever its grouping, so the rows are the same as window by window.
  std::vector<uint64_t> suffix(neighbourCount);
  std::vector<uint64_t> prefix(neighbourCount);
  std::vector<uint64_t> clean(windowCount);
  std::vector<uint64_t> s1(windowCount, 0);
  std::vector<uint64_t> s2(windowCount, 0);
  for (uint32_t x = 0; x < planes.wordCount; ++x) {
    const size_t at = 4u * static_cast<size_t>(x);
    const uint64_t rows1 = here[at + 1] & ~here[at];
    const uint64_t rows2 = here[at + 2] & ~here[at];
    const uint64_t rows = rows1 | rows2;
    if (rows == 0) continue;
    uint64_t anyClean = 0;
    for (size_t start = 0; start < neighbourCount; start += width) {
      const size_t stop = std::min(start + width, neighbourCount);
      uint64_t all = ~uint64_t{0};
      for (size_t i = stop; i-- > start;) {
        all &= agreePlane[i][at];
        suffix[i] = all;
      }
      all = ~uint64_t{0};
      for (size_t i = start; i < stop; ++i) {
        all &= agreePlane[i][at];
        prefix[i] = all;
      }
    }
    for (size_t start = 0; start < windowCount; start += width) {
      // The windows starting in this run: the first is the run whole.
      clean[start] = suffix[start] & rows;
      anyClean |= clean[start];
      const size_t stop = std::min(start + width, windowCount);
      for (size_t o = start + 1; o < stop; ++o) {
        clean[o] = suffix[o] & prefix[o + width - 1] & rows;
        anyClean |= clean[o];
      }
    }
    if (anyClean == 0) continue;
    // A clean row matches the target at every window column but those where
    // it is missing.
    uint64_t missingAny = 0;
    for (size_t i = 0; i < neighbourCount; ++i) missingAny |= missingPlane[i][at];
    for (size_t o = 0; o < windowCount; ++o) {
      const uint64_t cleanHere = clean[o];
      if (cleanHere == 0) continue;
      const uint64_t clean1 = cleanHere & rows1;
      const uint64_t clean2 = cleanHere & rows2;
      uint64_t matches1 = uint64_t{width} * static_cast<uint64_t>(std::popcount(clean1));
      uint64_t matches2 = uint64_t{width} * static_cast<uint64_t>(std::popcount(clean2));
      if ((cleanHere & missingAny) != 0) {
        for (size_t i = o; i < o + width; ++i) {
          const uint64_t gap = missingPlane[i][at] & cleanHere;
          if (gap == 0) continue;
          matches1 -= static_cast<uint64_t>(std::popcount(gap & rows1));
          matches2 -= static_cast<uint64_t>(std::popcount(gap & rows2));
        }
      }
      s1[o] += matches1;
      s2[o] += matches2;
    }
  }
  return Most_decided_share(s1, s2);
}

}  // namespace qm
