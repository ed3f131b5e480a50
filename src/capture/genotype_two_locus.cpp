#include "capture/genotype_two_locus.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/shared_pieces.h"
#include "blocks/two_locus_mle.h"

namespace qm {

namespace {

// Every fourth bit (0, 4, 8, ...) of x gathered into the low 16 bits, in order.
uint64_t Gather_fourth_bits(uint64_t x) {
  x &= 0x1111111111111111ull;
  x = (x | x >> 3) & 0x0303030303030303ull;
  x = (x | x >> 6) & 0x000F000F000F000Full;
  x = (x | x >> 12) & 0x000000FF000000FFull;
  x = (x | x >> 24) & 0xFFFFull;
  return x;
}

// The planes of one column written with gather(x), which must give
// Gather_fourth_bits(x): inlined into each build that calls it.
template <typename Gather>
[[gnu::always_inline]] inline void Fill_planes_with(const AlleleMatrix& matrix, uint32_t column,
                                                    GenotypePlanes& planes, uint32_t slot,
                                                    const Gather& gather) {
  // A packed word holds 32 cells, two bits each (code 1 allele 1, 2 allele 2,
  // 3 unknown phase, 0 missing): the two cells of 16 samples, the first at
  // bits 4s and 4s + 1, the second at 4s + 2 and 4s + 3. The tests of each
  // sample's pair of codes are made on all 16 at once, then its bit gathered
  // into the plane word, 16 samples a packed word. A sample's cells both
  // called give the dose of allele 2 they carry, both of unknown phase a
  // heterozygote; any other pair (a missing cell, or an unknown-phase cell
  // beside another code) no dose. An odd last row is paired with a cleared
  // cell, and so gives none.
  constexpr uint64_t kLow = 0x5555555555555555ull;  // the low bit of every cell
  const uint32_t lastBits = planes.sampleCount % 64;
  const uint64_t lastMask = lastBits == 0 ? ~uint64_t{0} : (uint64_t{1} << lastBits) - 1;
  const std::span<const uint64_t> words = matrix.columnWords(column);
  const size_t base = static_cast<size_t>(slot - 1) * planes.wordsPerColumn;
  for (std::vector<uint64_t>& plane : planes.dosage) {
    std::fill(plane.begin() + base, plane.begin() + base + planes.wordsPerColumn, 0);
  }
  const size_t usable = std::min<size_t>(words.size(), size_t{planes.wordsPerColumn} * 4);
  for (size_t w = 0; w < usable; ++w) {
    const uint64_t word = words[w];
    const uint64_t low = word & kLow, high = (word >> 1) & kLow;
    const uint64_t allele1 = low & ~high, allele2 = high & ~low, unphased = low & high;
    // Each sample's second cell brought down beside its first.
    const uint64_t bothCalled = (allele1 | allele2) & ((allele1 | allele2) >> 2);
    const uint64_t dose0 = bothCalled & allele1 & (allele1 >> 2);
    const uint64_t dose2 = bothCalled & allele2 & (allele2 >> 2);
    const uint64_t dose1 = (bothCalled & ~dose0 & ~dose2) | (unphased & (unphased >> 2));
    const std::array<uint64_t, 3> doses{dose0, dose1, dose2};
    const size_t at = base + w / 4;
    const uint32_t shift = static_cast<uint32_t>(w % 4) * 16;
    const uint64_t keep = w / 4 + 1 == planes.wordsPerColumn ? lastMask : ~uint64_t{0};
    for (int d = 0; d < 3; ++d) {
      planes.dosage[d][at] |= (gather(doses[d]) << shift) & keep;
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// On processors with BMI2 every fourth bit is gathered by one instruction.
struct ParallelExtract {
  [[gnu::target("bmi2")]] uint64_t operator()(uint64_t x) const {
    return _pext_u64(x, 0x1111111111111111ull);
  }
};
[[gnu::target("bmi2")]] void Fill_planes_bmi2(const AlleleMatrix& matrix, uint32_t column,
                                              GenotypePlanes& planes, uint32_t slot) {
  Fill_planes_with(matrix, column, planes, slot, ParallelExtract{});
}
bool Bmi2_runs() {
  static const bool runs = __builtin_cpu_supports("bmi2");
  return runs;
}
#endif

}  // namespace

void Fill_column_planes(const AlleleMatrix& matrix, uint32_t column, GenotypePlanes& planes,
                        uint32_t slot) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  if (Bmi2_runs()) {
    Fill_planes_bmi2(matrix, column, planes, slot);
    return;
  }
#endif
  Fill_planes_with(matrix, column, planes, slot, [](uint64_t x) { return Gather_fourth_bits(x); });
}

GenotypePlanes Make_genotype_planes(const AlleleMatrix& matrix, uint32_t threadCount) {
  GenotypePlanes planes;
  planes.sampleCount = matrix.haplotypeCount() / 2;
  planes.columnCount = matrix.snpCount();
  planes.wordsPerColumn = (planes.sampleCount + 63) / 64;
  const size_t size = static_cast<size_t>(planes.wordsPerColumn) * planes.columnCount;
  for (std::vector<uint64_t>& plane : planes.dosage) plane.assign(size, 0);
  constexpr uint32_t kColumnsPerPiece = 1024;
  Share_column_runs(planes.columnCount, kColumnsPerPiece, threadCount, [&](size_t, uint32_t first, uint32_t end) {
    for (uint32_t column = first; column < end; ++column) Fill_column_planes(matrix, column, planes, column);
  });
  return planes;
}

namespace {

// The nine sums of the table over `count` words of the three planes of each
// column: counts[3i + j] gains the samples in plane i of the first and plane
// j of the second. Written as nine independent sums so that a build for
// wide registers counts eight words at once.
inline void Table_words(const std::array<const uint64_t*, 3>& x, const std::array<const uint64_t*, 3>& y,
                        uint32_t count, std::array<uint64_t, 9>& counts) {
  uint64_t c0 = 0, c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0, c7 = 0, c8 = 0;
  const uint64_t* x0 = x[0];
  const uint64_t* x1 = x[1];
  const uint64_t* x2 = x[2];
  const uint64_t* y0 = y[0];
  const uint64_t* y1 = y[1];
  const uint64_t* y2 = y[2];
  for (uint32_t w = 0; w < count; ++w) {
    c0 += static_cast<uint64_t>(std::popcount(x0[w] & y0[w]));
    c1 += static_cast<uint64_t>(std::popcount(x0[w] & y1[w]));
    c2 += static_cast<uint64_t>(std::popcount(x0[w] & y2[w]));
    c3 += static_cast<uint64_t>(std::popcount(x1[w] & y0[w]));
    c4 += static_cast<uint64_t>(std::popcount(x1[w] & y1[w]));
    c5 += static_cast<uint64_t>(std::popcount(x1[w] & y2[w]));
    c6 += static_cast<uint64_t>(std::popcount(x2[w] & y0[w]));
    c7 += static_cast<uint64_t>(std::popcount(x2[w] & y1[w]));
    c8 += static_cast<uint64_t>(std::popcount(x2[w] & y2[w]));
  }
  counts = {c0, c1, c2, c3, c4, c5, c6, c7, c8};
}

QM_WITH_POPCNT void Table_words_plain(const std::array<const uint64_t*, 3>& x,
                                      const std::array<const uint64_t*, 3>& y, uint32_t count,
                                      std::array<uint64_t, 9>& counts) {
  Table_words(x, y, count, counts);
}

#if QM_HAS_WIDE_POPCNT
QM_WITH_WIDE_POPCNT void Table_words_wide(const std::array<const uint64_t*, 3>& x,
                                          const std::array<const uint64_t*, 3>& y, uint32_t count,
                                          std::array<uint64_t, 9>& counts) {
  Table_words(x, y, count, counts);
}
#endif

}  // namespace

GenotypeTable Genotype_table(const GenotypePlanes& planes, uint32_t a, uint32_t b) {
  const size_t at = static_cast<size_t>(a - 1) * planes.wordsPerColumn;
  const size_t bt = static_cast<size_t>(b - 1) * planes.wordsPerColumn;
  const std::array<const uint64_t*, 3> x{planes.dosage[0].data() + at, planes.dosage[1].data() + at,
                                         planes.dosage[2].data() + at};
  const std::array<const uint64_t*, 3> y{planes.dosage[0].data() + bt, planes.dosage[1].data() + bt,
                                         planes.dosage[2].data() + bt};
  std::array<uint64_t, 9> sums{};
#if QM_HAS_WIDE_POPCNT
  const auto table = Wide_popcount_runs() ? Table_words_wide : Table_words_plain;
#else
  const auto table = Table_words_plain;
#endif
  table(x, y, planes.wordsPerColumn, sums);
  GenotypeTable counts{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) counts[i][j] = sums[3 * i + j];
  }
  return counts;
}

double Two_locus_r2(const GenotypeTable& n) {
  // The one estimate of genotype LD of the long face: the maximum-likelihood
  // frequencies in closed form (an EM from no LD can settle on a lower
  // maximum of the likelihood).
  std::array<uint32_t, 9> counts{};
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) counts[3 * a + b] = static_cast<uint32_t>(n[a][b]);
  }
  const double r2 = Ld_of_frequencies(Two_locus_mle(counts)).r2;
  return r2 < 1.0 ? r2 : 1.0;
}

double Two_locus_r2_bound(const GenotypeTable& n) {
  double samples = 0.0, a2 = 0.0, b2 = 0.0;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const double count = static_cast<double>(n[a][b]);
      samples += count;
      a2 += a * count;
      b2 += b * count;
    }
  }
  if (samples == 0.0) return 0.0;
  const double pa = a2 / (2.0 * samples), pb = b2 / (2.0 * samples);
  const double variance = pa * (1.0 - pa) * pb * (1.0 - pb);
  if (variance <= 0.0) return 0.0;
  const double up = std::min(pa * (1.0 - pb), pb * (1.0 - pa));
  const double down = std::min(pa * pb, (1.0 - pa) * (1.0 - pb));
  const double most = std::max(up, down);
  return std::min(1.0, most * most / variance);
}

}  // namespace qm
