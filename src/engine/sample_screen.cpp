#include "engine/sample_screen.h"
#include "base/counted.h"

#include <bit>

#include "base/format.h"

namespace qm {

namespace {

// The low bit of every cell of a packed word.
constexpr uint64_t kCellLowBits = 0x5555555555555555ull;
// Both bits of the first cell of every pair of cells (cells 2p and 2p + 1
// are the two rows of one sample).
constexpr uint64_t kPairFirstCell = 0x3333333333333333ull;
// The low bit of the first cell of every pair of cells.
constexpr uint64_t kPairLowBit = 0x1111111111111111ull;

// Words of a column that hold rows (the storage may hold more).
uint32_t Row_words(const AlleleMatrix& matrix) {
  return (matrix.haplotypeCount() + kCellsPerWord - 1) / kCellsPerWord;
}

// The low bit of every missing cell (code 0) of word w of a column, the
// cells past the last row cleared.
uint64_t Missing_cells(uint64_t word, uint32_t w, uint32_t rowCount) {
  uint64_t missing = ~(word | (word >> 1)) & kCellLowBits;
  const uint32_t rowsHere = rowCount - w * kCellsPerWord;
  if (rowsHere < kCellsPerWord) missing &= (uint64_t{1} << (2 * rowsHere)) - 1;
  return missing;
}

}  // namespace

std::vector<uint8_t> Informative_phase(const AlleleMatrix& rows,
                                       std::span<const uint8_t> samplePhased) {
  const uint32_t sampleCount = rows.haplotypeCount() / 2;
  std::vector<uint8_t> informative(sampleCount, 0);
  if (samplePhased.size() != sampleCount) return informative;
  // The rows of a sample that differ anywhere, gathered over the columns
  // word by word, then read off once.
  const uint32_t words = Row_words(rows);
  std::vector<uint64_t> differ(words, 0);
  for (uint32_t j = 1; j <= rows.snpCount(); ++j) {
    const std::span<const uint64_t> column = rows.columnWords(j);
    for (uint32_t w = 0; w < words; ++w) {
      differ[w] |= (column[w] ^ (column[w] >> 2)) & kPairFirstCell;
    }
  }
  for (uint32_t k = 0; k < sampleCount; ++k) {
    const uint32_t row = 2 * k;
    const uint64_t bits = differ[row / kCellsPerWord] >> (2 * (row % kCellsPerWord));
    informative[k] = samplePhased[k] == 1 && (bits & 0xF) != 0 ? 1 : 0;
  }
  return informative;
}

RowScreen Screen_rows(const AlleleMatrix& rows, std::span<const uint8_t> byRow, double maxMissing) {
  const uint32_t rowCount = rows.haplotypeCount();
  // An odd last row (a haplotype file may end so) is a sample of one row.
  const uint32_t sampleCount = (rowCount + 1) / 2;
  const uint32_t words = Row_words(rows);
  std::vector<uint32_t> rowMissing(rowCount, 0);
  std::vector<uint32_t> sampleMissing(sampleCount, 0);
  for (uint32_t j = 1; j <= rows.snpCount(); ++j) {
    const std::span<const uint64_t> column = rows.columnWords(j);
    for (uint32_t w = 0; w < words; ++w) {
      const uint64_t missing = Missing_cells(column[w], w, rowCount);
      if (missing == 0) continue;
      for (uint64_t bits = missing; bits != 0; bits &= bits - 1) {
        rowMissing[w * kCellsPerWord + std::countr_zero(bits) / 2] += 1;
      }
      for (uint64_t bits = (missing | (missing >> 2)) & kPairLowBit; bits != 0; bits &= bits - 1) {
        sampleMissing[w * (kCellsPerWord / 2) + std::countr_zero(bits) / 4] += 1;
      }
    }
  }
  // The share is a ratio of counts compared with a threshold: single
  // precision, as every share of the program.
  const float limit = static_cast<float>(maxMissing);
  const float snps = static_cast<float>(rows.snpCount());
  const auto over = [&](uint32_t missing) { return static_cast<float>(missing) / snps > limit; };
  RowScreen screen;
  for (uint32_t k = 0; k < sampleCount; ++k) {
    const bool paired = 2 * k + 1 < rowCount;
    const bool single = !paired || (k < byRow.size() && byRow[k] == 1);
    const bool first = single ? !over(rowMissing[2 * k]) : !over(sampleMissing[k]);
    const bool second = paired && (single ? !over(rowMissing[2 * k + 1]) : first);
    const uint32_t kept = (first ? 1u : 0u) + (second ? 1u : 0u);
    screen.rowsLeftOut += (paired ? 2 : 1) - kept;
    if (kept == 0) {
      ++screen.samplesLeftOut;
      continue;
    }
    if (kept == 1 && paired) ++screen.samplesHalved;
    const uint32_t number = static_cast<uint32_t>(screen.keptSamples.size());
    screen.keptSamples.push_back(k);
    for (uint32_t r = 0; r < 2; ++r) {
      if (!(r == 0 ? first : second)) continue;
      screen.keptRows.push_back(2 * k + r);
      screen.rowSample.push_back(number);
    }
  }
  return screen;
}

AlleleMatrix Keep_rows(const AlleleMatrix& matrix, std::span<const uint32_t> rows) {
  const uint32_t keptCount = static_cast<uint32_t>(rows.size());
  AlleleMatrix kept(keptCount, 0);
  if (keptCount == 0) return kept;
  kept.reserveColumns(matrix.snpCount());
  std::vector<uint64_t> words((keptCount + kCellsPerWord - 1) / kCellsPerWord);
  for (uint32_t j = 1; j <= matrix.snpCount(); ++j) {
    const std::span<const uint64_t> column = matrix.columnWords(j);
    std::fill(words.begin(), words.end(), 0);
    for (uint32_t i = 0; i < keptCount; ++i) {
      words[i / kCellsPerWord] |= uint64_t{Column_cell(column, rows[i])} << (2 * (i % kCellsPerWord));
    }
    kept.appendColumnWords(words);
  }
  return kept;
}

void Count_unphased_as_called(std::span<std::array<uint32_t, 4>> codeCounts) {
  for (std::array<uint32_t, 4>& counts : codeCounts) {
    const uint32_t pairs = counts[kUnphasedAllele] / 2;
    counts[kAllele1] += pairs;
    counts[kAllele2] += pairs;
  }
}

SampleRoute Screen_samples(AlleleMatrix& rows, std::vector<std::string>& sampleIds,
                           std::vector<uint8_t>& samplePhased, bool phased, double maxMissing) {
  SampleRoute route;
  const uint32_t sampleCount = (rows.haplotypeCount() + 1) / 2;
  // A reader that tells each sample's phase gives rows of one called allele
  // (haploid calls): such rows are judged one by one. Without it, rows of
  // one sample are missing together, and a genotype is judged as a whole.
  const bool flagged = !phased && samplePhased.size() == rows.haplotypeCount() / 2 &&
                       rows.haplotypeCount() % 2 == 0;
  std::vector<uint8_t> byRow(sampleCount, phased || flagged ? 1 : 0);
  std::vector<uint8_t> informative;
  if (flagged) informative = Informative_phase(rows, samplePhased);
  route.screen = Screen_rows(rows, byRow, maxMissing);
  const RowScreen& screen = route.screen;
  const std::vector<uint32_t>& kept = screen.keptSamples;
  // Per kept sample: its rows kept (1 or 2), and whether its phase is known
  // and says something.
  std::vector<uint32_t> keptRows(kept.size(), 0);
  for (uint32_t s : screen.rowSample) keptRows[s] += 1;
  bool anyKnown = false;
  if (flagged) {
    for (size_t s = 0; s < kept.size(); ++s) {
      anyKnown = anyKnown || informative[kept[s]] == 1 || keptRows[s] == 1;
    }
  }
  AlleleMatrix read;
  if (screen.rowsLeftOut != 0) {
    read = std::move(rows);
    rows = Keep_rows(read, screen.keptRows);
  }
  if (anyKnown) {
    for (size_t s = 0; s < kept.size(); ++s) {
      // A sample that keeps one row of two has that row as its one
      // haplotype; where its genotype was an unphased heterozygote, which
      // allele the row holds is not known, so it is made missing there.
      const bool single = keptRows[s] == 1;
      const bool known = samplePhased[kept[s]] == 1 || single;
      if (single && samplePhased[kept[s]] == 0) {
        const uint32_t first = 2 * kept[s];
        uint32_t row = 0;
        while (screen.rowSample[row] != s) ++row;
        for (uint32_t j = 1; j <= read.snpCount(); ++j) {
          const uint8_t a = read.cell(first, j);
          const uint8_t b = read.cell(first + 1, j);
          if (a != kMissingAllele && b != kMissingAllele && a != b) {
            rows.set(row, j, kMissingAllele);
          }
        }
      }
      route.known.push_back(known ? 1 : 0);
      if (known) ++route.knownCount;
      else ++route.unknownCount;
    }
    route.allKnown = route.unknownCount == 0;
    route.knownRoute = route.unknownCount != 0;
  }
  if (screen.rowsLeftOut != 0) {
    std::vector<std::string> keptIds;
    std::vector<uint8_t> keptFlags;
    for (size_t s = 0; s < kept.size(); ++s) {
      if (kept[s] < sampleIds.size()) keptIds.push_back(std::move(sampleIds[kept[s]]));
      if (kept[s] < samplePhased.size()) {
        keptFlags.push_back(anyKnown ? route.known[s] : samplePhased[kept[s]]);
      }
    }
    sampleIds = std::move(keptIds);
    samplePhased = std::move(keptFlags);
  }
  return route;
}

std::string Known_route_text(const SampleRoute& route, bool blocksFirst, const char* method) {
  const bool one = route.unknownCount == 1;
  std::string text = Counted(route.knownCount, "sample is", "samples are") +
                     (route.knownCount == 1 ? " phased (or holds one haplotype) and "
                                            : " phased (or hold one haplotype) and ") +
                     std::to_string(route.unknownCount) + (one ? " is" : " are") +
                     " not: the phased ones keep their phase and the unphased " +
                     (one ? "one is" : "ones are") +
                     " phased against them over the whole region (--phase-method " +
                     method + "), and the run takes the haplotype route";
  // Blocks cut in genotype rows would throw the known phase away.
  if (blocksFirst) text += "; --phase blocks-first applies only when no sample is phased";
  return text;
}

std::string Screen_warning(const RowScreen& screen, uint32_t sampleCount, double maxMissing) {
  if (screen.rowsLeftOut == 0) return "";
  const std::string share = "more than " + Format("%g", maxMissing * 100) + "% of the SNPs";
  const std::string rows = std::to_string(screen.rowsLeftOut);
  const std::string all = std::to_string(sampleCount);
  const bool oneRow = screen.rowsLeftOut == 1;
  if (screen.samplesHalved == 0) {
    return std::to_string(screen.samplesLeftOut) + " of " + all + " samples (" +
           Counted(screen.rowsLeftOut, "haplotype", "haplotypes") + ") " +
           (screen.samplesLeftOut == 1 ? "is missing at " : "are missing at ") + share +
           (screen.samplesLeftOut == 1 ? " and is left out" : " and are left out");
  }
  const std::string halved = std::to_string(screen.samplesHalved) +
                             (screen.samplesHalved == 1 ? " sample keeps" : " samples keep") +
                             " one haplotype (as a haploid chromosome, chromosome X of males, "
                             "leaves them)";
  if (screen.samplesLeftOut == 0) {
    return Counted(screen.rowsLeftOut, "haplotype", "haplotypes") + " of " +
           Counted(sampleCount, "sample", "samples") +
           (oneRow ? " is missing at " : " are missing at ") + share +
           (oneRow ? " and is left out: " : " and are left out: ") + halved;
  }
  return Counted(screen.rowsLeftOut, "haplotype", "haplotypes") +
         (oneRow ? " is missing at " : " are missing at ") + share +
         (oneRow ? " and is left out: " : " and are left out: ") +
         std::to_string(screen.samplesLeftOut) + " of " + all + " samples wholly, and " + halved;
}

}  // namespace qm
