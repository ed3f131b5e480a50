// Within-block phasing of unphased genotype rows with the EM engine, and the
// random choice of one best assignment per subject.
#include "infer/block_estimation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <limits>

#include "base/random.h"
#include "infer/compact_steps.h"

namespace qm {

namespace {

// Slots planned per matrix row: a block of a few SNPs rarely needs more, and
// the store grows when it does.
constexpr uint64_t kSlotsPerRow = 100;

// Words of the codes of a haplotype at `width` SNPs, 32 a word.
size_t Code_words(size_t width) { return (width + kCellsPerWord - 1) / kCellsPerWord; }

// True when columns first..last exist in rows 0..m-1 of the matrix.
bool Block_fits(uint32_t first, uint32_t last, const AlleleMatrix& working) {
  return first >= 1 && first <= last && last <= working.snpCount();
}

// True when no subject's genotype at the column is missing; the engine
// takes a genotype as missing by its first allele.
bool No_missing_genotype(const AlleleMatrix& working, uint32_t column) {
  // A subject's first row is the even cell 2i of a word, bits 4i and 4i+1:
  // typed when either is set.
  const std::span<const uint64_t> words = working.columnWords(column);
  const uint32_t subjects = working.haplotypeCount() / 2;
  constexpr uint32_t kSubjectsPerWord = kCellsPerWord / 2;
  for (uint32_t base = 0; base < subjects; base += kSubjectsPerWord) {
    const uint32_t count = std::min(subjects - base, kSubjectsPerWord);
    const uint64_t firstCells =
        count == kSubjectsPerWord ? 0x1111111111111111ULL : (uint64_t{1} << (4 * count)) / 15;
    const uint64_t x = words[base / kSubjectsPerWord];
    if (((x | (x >> 1)) & firstCells) != firstCells) return false;
  }
  return true;
}

// A tile of 16 rows of 16 cells of 4 bits, row r in tile[r] with its cell c
// at bits 4c: a subject's codes at 16 SNPs (its two rows' codes side by side
// in each cell), or a packed word of one column (16 subjects' cells).
constexpr uint32_t kTileSide = 16;
using Tile = std::array<uint64_t, kTileSide>;

// From this many rows and columns a tile is turned whole (fewer, and its
// columns are gathered cell by cell at less cost).
constexpr uint32_t kTurnWholeFrom = 3;

// The first `columns` columns of a tile of one or two rows (Rows), each
// gathered cell by cell: column c into turned[c].
template <uint32_t Rows>
void Gather_columns(const Tile& tile, uint32_t columns, Tile& turned) {
  for (uint32_t c = 0; c < columns; ++c) {
    uint64_t word = (tile[0] >> (4 * c)) & 15u;
    if constexpr (Rows == 2) word |= ((tile[1] >> (4 * c)) & 15u) << 4;
    turned[c] = word;
  }
}

// Turns a tile into its columns: column c in tile[c], with row r's cell at
// bits 4r. Only its first `rows` rows may hold cells, and only its first
// `columns` columns are wanted (the others are left as they were or as
// turned).
void Turn_tile(Tile& tile, uint32_t rows, uint32_t columns) {
  if (std::min(rows, columns) < kTurnWholeFrom) {
    // Only the wanted columns are written, so the rest need not be cleared.
    Tile turned;
    if (rows == 1) {
      Gather_columns<1>(tile, columns, turned);
    } else if (rows == 2) {
      Gather_columns<2>(tile, columns, turned);
    } else {
      for (uint32_t c = 0; c < columns; ++c) {
        uint64_t word = 0;
        for (uint32_t r = 0; r < rows; ++r) word |= ((tile[r] >> (4 * c)) & 15u) << (4 * r);
        turned[c] = word;
      }
    }
    std::copy_n(turned.begin(), columns, tile.begin());
    return;
  }
  // The two off-diagonal quarters of every square are swapped, halving the
  // squares from the whole tile down to one cell.
  constexpr std::array<uint64_t, 4> kLowerCells = {0x00000000FFFFFFFFull, 0x0000FFFF0000FFFFull,
                                                   0x00FF00FF00FF00FFull, 0x0F0F0F0F0F0F0F0Full};
  uint32_t size = kTileSide / 2;
  for (const uint64_t lower : kLowerCells) {
    for (uint32_t k = 0; k < kTileSide; k = (k + size + 1) & ~size) {
      const uint64_t swapped = ((tile[k] >> (4 * size)) ^ tile[k + size]) & lower;
      tile[k + size] ^= swapped;
      tile[k] ^= swapped << (4 * size);
    }
    size /= 2;
  }
}

// The 16 cells of 2 bits in the low half of a word, each moved to a cell of
// 4 bits (cell j from bits 2j to bits 4j).
uint64_t Spread_cells(uint64_t x) {
  x &= 0xFFFFFFFFull;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x | (x << 2)) & 0x3333333333333333ull;
}

// A subject's two rows over a block of at most this many SNPs fit one
// 64-bit pattern, 4 bits a SNP.
constexpr uint32_t kPatternWidth = 16;
static_assert(kPatternWidth <= kTileSide, "a pattern is made from one tile");

// Per subject, its codes at columns first..first+width-1: bits 4j and 4j+2
// hold its first and second row's code at the block's SNP j. Rows 2i and
// 2i+1 sit side by side in the packed words, 16 subjects a word.
std::vector<uint64_t> Subject_patterns(const AlleleMatrix& working, uint32_t first,
                                       uint32_t width, uint32_t subjectCount) {
  std::vector<uint64_t> pattern(subjectCount, 0);
  // A word of each column holds 16 subjects' cells: the tile of the block's
  // columns, turned, holds each subject's pattern.
  std::vector<std::span<const uint64_t>> columns(width);
  for (uint32_t j = 0; j < width; ++j) columns[j] = working.columnWords(first + j);
  Tile tile;
  for (uint32_t base = 0; base < subjectCount; base += kTileSide) {
    for (uint32_t j = 0; j < width; ++j) tile[j] = columns[j][base / kTileSide];
    std::fill(tile.begin() + width, tile.end(), 0);
    const uint32_t count = std::min(kTileSide, subjectCount - base);
    Turn_tile(tile, width, count);
    std::copy_n(tile.begin(), count, pattern.begin() + base);
  }
  return pattern;
}

// Subjects with equal patterns are of one kind; kinds are numbered in the
// order their first subjects come.
std::vector<uint32_t> Kinds_of(const std::vector<uint64_t>& pattern) {
  std::vector<uint32_t> kind(pattern.size());
  size_t slots = 16;
  while (slots < 2 * pattern.size()) slots *= 2;
  constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> table(slots, kEmpty);  // a kind's first subject
  uint32_t count = 0;
  const int shift = 64 - std::countr_zero(slots);
  for (size_t i = 0; i < pattern.size(); ++i) {
    size_t at = static_cast<size_t>((pattern[i] * 0x9E3779B97F4A7C15ULL) >> shift);
    for (;;) {
      const uint32_t held = table[at];
      if (held == kEmpty) {
        table[at] = static_cast<uint32_t>(i);
        kind[i] = count++;
        break;
      }
      if (pattern[held] == pattern[i]) {
        kind[i] = kind[held];
        break;
      }
      at = (at + 1) & (slots - 1);
    }
  }
  return kind;
}

}  // namespace

size_t Pick_best(const std::vector<InstancePtr>& subjectOrdered, double threshold,
                 std::vector<size_t>& choice) {
  choice.clear();
  for (const size_t chosen : Choose_assignments(subjectOrdered, threshold)) {
    choice.push_back(chosen);
    choice.push_back(chosen + 1);
  }
  return choice.size();
}

namespace {

// A block's subjects loaded into the engine's store, or the block left as it
// is (asTheyAre), or nothing at all for a block outside the matrix.
struct LoadedBlock {
  BlockPhasing phasing;
  CompactStore store;
  bool loaded = false;  // the store holds the block: the engine is to run on it
};

LoadedBlock Load_block(uint32_t first, uint32_t last, const AlleleMatrix& working) {
  LoadedBlock block;
  BlockPhasing& phasing = block.phasing;
  const uint32_t m = working.haplotypeCount();
  if (!Block_fits(first, last, working)) return block;
  const uint32_t width = last - first + 1;
  const uint32_t subjectCount = m / 2;
  if (width == 1 && subjectCount > 0 && m % 2 == 0 && No_missing_genotype(working, first)) {
    // One SNP and every genotype typed: each subject has one assignment, its
    // two rows as they are, of posterior exactly 1. Nothing to estimate.
    phasing.asTheyAre = true;
    phasing.phased = true;
    return block;
  }
  CompactStore& store = block.store;
  store.locusCount = static_cast<int32_t>(width);
  store.capacity = kSlotsPerRow * m;
  const size_t rowCount = 2 * static_cast<size_t>(subjectCount);
  std::vector<int8_t> rows(rowCount * width);
  if (width > kPatternWidth) {
    // The subjects' rows, read a packed word (32 rows) of each column at a time.
    for (uint32_t j = 0; j < width; ++j) {
      const std::span<const uint64_t> words = working.columnWords(first + j);
      for (size_t base = 0; base < rowCount; base += kCellsPerWord) {
        uint64_t word = words[base / kCellsPerWord];
        const size_t end = std::min<size_t>(base + kCellsPerWord, rowCount);
        for (size_t r = base; r < end; ++r, word >>= 2) {
          rows[r * width + j] = static_cast<int8_t>(word & 3u);
        }
      }
    }
    // Matrix cells are codes 0..3, which the store always holds.
    Load_subjects(store, std::move(rows));
  } else {
    // A narrow block's rows and kinds both come from the subjects' patterns.
    const std::vector<uint64_t> pattern = Subject_patterns(working, first, width, subjectCount);
    for (size_t i = 0; i < subjectCount; ++i) {
      int8_t* rowA = rows.data() + 2 * i * width;
      int8_t* rowB = rowA + width;
      for (uint32_t j = 0; j < width; ++j) {
        rowA[j] = static_cast<int8_t>((pattern[i] >> (4 * j)) & 3u);
        rowB[j] = static_cast<int8_t>((pattern[i] >> (4 * j + 2)) & 3u);
      }
    }
    Load_subjects(store, std::move(rows), Kinds_of(pattern));
  }
  // The finishing reads a phasing by kind through the kinds' results.
  store.kindsSuffice = true;
  block.loaded = true;
  return block;
}

// What the finishing needs from a phased store: the candidates, the classes
// and their alleles; the store itself is released by the caller.
void Keep_for_finishing(CompactStore& store, BlockPhasing& phasing) {
  // The candidates of every group, and the classes of their two haplotypes.
  const auto keep = [&phasing](const AssignmentCandidates& candidates, const uint32_t* classOf) {
    phasing.candidateStart.assign(candidates.start.begin(), candidates.start.end());
    phasing.candidateClasses.resize(2 * candidates.position.size());
    for (size_t k = 0; k < candidates.position.size(); ++k) {
      phasing.candidateClasses[2 * k] = classOf[candidates.position[k]];
      phasing.candidateClasses[2 * k + 1] = classOf[candidates.position[k] + 1];
    }
  };
  if (store.phasedByKind) {
    // Every subject of a kind holds the kind's assignments and weights, so
    // it has the kind's candidates. A kind left without assignments leaves
    // its subjects without candidates, as the subjects' own arrays would.
    keep(Candidates_in_bounds(store.kindBounds, store.kindWeight.data(), 1.0), store.kindClass.data());
    phasing.subjectGroup.clear();
    phasing.subjectGroup.reserve(store.loadedKind.size());
    for (const uint32_t kind : store.loadedKind) {
      if (store.kindBounds[kind] != store.kindBounds[kind + 1]) phasing.subjectGroup.push_back(kind);
    }
  } else {
    // Every subject is a group of its own.
    keep(Candidates_of(store, 1.0), store.prefixClass.data());
    phasing.subjectGroup.resize(phasing.candidateStart.empty() ? 0 : phasing.candidateStart.size() - 1);
    for (size_t i = 0; i < phasing.subjectGroup.size(); ++i) phasing.subjectGroup[i] = static_cast<uint32_t>(i);
  }
  // Every locus is phased, so an instance's alleles are those of its class:
  // its codes, 32 SNPs a word.
  const size_t words = Code_words(Compact_loci(store));
  const size_t classCount = store.classFrequency.size();
  phasing.classCodes.resize(classCount * words);
  for (size_t c = 0; c < classCount; ++c) {
    for (size_t w = 0; w < words; ++w) {
      phasing.classCodes[c * words + w] = Class_word(store, c * store.classWords + w);
    }
  }
}

}  // namespace

BlockPhasing Phase_block(uint32_t first, uint32_t last, const AlleleMatrix& working) {
  LoadedBlock block = Load_block(first, last, working);
  if (!block.loaded) return std::move(block.phasing);
  block.phasing.phased = Phase_compact(block.store, LocusKind::kGenotype);
  if (block.phasing.phased) Keep_for_finishing(block.store, block.phasing);
  return std::move(block.phasing);
}

void Phase_blocks_stream(const std::function<bool(BlockSpan&)>& next,
                         const std::function<void(size_t, BlockPhasing)>& done,
                         const AlleleMatrix& working) {
  // The blocks in the engine, by their stores.
  struct Pending {
    size_t index;
    std::unique_ptr<LoadedBlock> block;
  };
  std::map<const CompactStore*, Pending> pending;
  size_t given = 0;
  const auto next_store = [&]() -> CompactStore* {
    BlockSpan span;
    while (next(span)) {
      const size_t index = given++;
      auto block = std::make_unique<LoadedBlock>(Load_block(span.first, span.last, working));
      if (!block->loaded) {
        done(index, std::move(block->phasing));
        continue;
      }
      CompactStore* store = &block->store;
      pending.emplace(store, Pending{index, std::move(block)});
      return store;
    }
    return nullptr;
  };
  const auto store_done = [&](CompactStore& store, bool phased) {
    const auto found = pending.find(&store);
    if (found == pending.end()) return;
    LoadedBlock& block = *found->second.block;
    block.phasing.phased = phased;
    if (phased) Keep_for_finishing(block.store, block.phasing);
    const size_t index = found->second.index;
    BlockPhasing phasing = std::move(block.phasing);
    pending.erase(found);
    done(index, std::move(phasing));
  };
  Phase_compact_stream(next_store, store_done, LocusKind::kGenotype);
}

std::vector<BlockPhasing> Phase_blocks(std::span<const BlockSpan> blocks,
                                       const AlleleMatrix& working) {
  std::vector<BlockPhasing> result(blocks.size());
  size_t given = 0;
  Phase_blocks_stream(
      [&](BlockSpan& span) {
        if (given == blocks.size()) return false;
        span = blocks[given++];
        return true;
      },
      [&](size_t index, BlockPhasing phasing) { result[index] = std::move(phasing); }, working);
  return result;
}

bool Finish_block(BlockPhasing& phasing, uint32_t first, uint32_t last, AlleleMatrix& working,
                  StageObserver& io) {
  const uint32_t m = working.haplotypeCount();
  if (!Block_fits(first, last, working)) {
    io.message("wrong in hap_estimate_in_block!");
    return false;
  }
  const uint32_t width = last - first + 1;
  if (std::time(nullptr) == static_cast<std::time_t>(-1)) {
    io.transcript(": time not available. Program needs time to generate random seed.\n", true);
  }
  const uint32_t subjectCount = m / 2;
  if (phasing.asTheyAre) {
    // The choice among one candidate still draws once per subject, and the
    // rows stay as they are.
    Skip_random(subjectCount);
    return true;
  }
  if (!phasing.phased) {
    io.message("Insufficient memory");
    return false;
  }
  const std::vector<uint32_t> chosen = Draw_indices(phasing.candidateStart, phasing.subjectGroup);
  if (2 * chosen.size() != m) {
    io.transcript("\nwrong in hap_estimate_in_block!\n", true);
    return false;
  }
  // Each candidate's two haplotypes side by side, a cell of 4 bits a SNP
  // (the first's code at bits 4j, the second's at 4j + 2), 16 SNPs a word.
  const uint32_t pairWords = (width + kTileSide - 1) / kTileSide;
  const size_t codeWords = Code_words(width);
  const auto half_word = [&](uint32_t cls, uint32_t w) {
    const uint64_t word = phasing.classCodes[cls * codeWords + w / 2];
    return w % 2 == 0 ? word & 0xFFFFFFFFull : word >> 32;
  };
  const size_t candidates = phasing.candidateClasses.size() / 2;
  std::vector<uint64_t> pairCodes(candidates * pairWords);
  for (size_t k = 0; k < candidates; ++k) {
    for (uint32_t w = 0; w < pairWords; ++w) {
      pairCodes[k * pairWords + w] = Spread_cells(half_word(phasing.candidateClasses[2 * k], w)) |
                                     Spread_cells(half_word(phasing.candidateClasses[2 * k + 1], w)) << 2;
    }
  }
  std::vector<uint32_t> subjectPair(subjectCount);
  for (uint32_t i = 0; i < subjectCount; ++i) {
    subjectPair[i] = phasing.candidateStart[phasing.subjectGroup[i]] + chosen[i];
  }
  // Every column is written a packed word (16 subjects) at a time: the tile
  // of 16 subjects' pairs at 16 SNPs, turned.
  const uint32_t stride = working.wordsPerColumn();
  std::vector<uint64_t> words(static_cast<size_t>(stride) * width, 0);  // column after column
  Tile tile;
  for (uint32_t w = 0; w < pairWords; ++w) {
    const uint32_t snps = std::min(kTileSide, width - w * kTileSide);
    for (uint32_t base = 0; base < subjectCount; base += kTileSide) {
      const uint32_t count = std::min(kTileSide, subjectCount - base);
      for (uint32_t i = 0; i < count; ++i) tile[i] = pairCodes[static_cast<size_t>(subjectPair[base + i]) * pairWords + w];
      std::fill(tile.begin() + count, tile.end(), 0);
      Turn_tile(tile, count, snps);
      uint64_t* column = words.data() + static_cast<size_t>(w) * kTileSide * stride + base / kTileSide;
      for (uint32_t j = 0; j < snps; ++j, column += stride) *column = tile[j];
    }
  }
  for (uint32_t j = 0; j < width; ++j) {
    working.setColumnWords(first + j, std::span<const uint64_t>(words).subspan(static_cast<size_t>(j) * stride, stride));
  }
  return true;
}

bool hap_estimate_in_block(uint32_t first, uint32_t last, AlleleMatrix& working, StageObserver& io) {
  BlockPhasing phasing = Phase_block(first, last, working);
  return Finish_block(phasing, first, last, working, io);
}

}  // namespace qm
