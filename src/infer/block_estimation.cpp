// Within-block phasing of unphased genotype rows with the EM engine, and the
// random choice of one best assignment per subject.
#include "infer/block_estimation.h"

#include <ctime>
#include <limits>

#include "base/random.h"

namespace qm {

namespace {

// Slots planned per matrix row: a block of a few SNPs rarely needs more, and
// the store grows when it does.
constexpr uint64_t kSlotsPerRow = 100;

// True when columns first..last exist in rows 0..m-1 of the matrix.
bool Block_fits(uint32_t first, uint32_t last, const AlleleMatrix& working) {
  return first >= 1 && first <= last && last <= working.snpCount();
}

// True when no subject's genotype at the column is missing; the engine
// takes a genotype as missing by its first allele.
bool No_missing_genotype(const AlleleMatrix& working, uint32_t column) {
  for (uint32_t r = 0; r + 1 < working.haplotypeCount(); r += 2) {
    if (working.cell(r, column) == kMissingAllele) return false;
  }
  return true;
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

BlockPhasing Phase_block(uint32_t first, uint32_t last, const AlleleMatrix& working) {
  BlockPhasing phasing;
  const uint32_t m = working.haplotypeCount();
  if (!Block_fits(first, last, working)) return phasing;
  const uint32_t width = last - first + 1;
  const uint32_t subjectCount = m / 2;
  if (width == 1 && subjectCount > 0 && m % 2 == 0 && No_missing_genotype(working, first)) {
    // One SNP and every genotype typed: each subject has one assignment, its
    // two rows as they are, of posterior exactly 1. Nothing to estimate.
    phasing.asTheyAre = true;
    phasing.phased = true;
    return phasing;
  }
  CompactStore& store = phasing.store;
  store.locusCount = static_cast<int32_t>(width);
  store.capacity = kSlotsPerRow * m;
  // Room for every loaded row at once, so that loading never moves them.
  store.rows.reserve(static_cast<size_t>(m) * width);
  store.rowKey.reserve(m);
  store.loadedSubject.reserve(subjectCount);
  store.origin.reserve(subjectCount);
  store.prefixClass.reserve(m);
  store.weight.reserve(m);
  store.loadedWeight.reserve(m);
  std::vector<int8_t> rowA(width);
  std::vector<int8_t> rowB(width);
  for (uint32_t i = 0; i < subjectCount; ++i) {
    for (uint32_t j = 0; j < width; ++j) {
      rowA[j] = static_cast<int8_t>(working.cell(2 * i, first + j));
      rowB[j] = static_cast<int8_t>(working.cell(2 * i + 1, first + j));
    }
    // Matrix cells are codes 0..3, which the store always holds.
    Load_assignment(store, i + 1, rowA.data(), rowB.data());
  }
  phasing.phased = Phase_compact(store, LocusKind::kGenotype);
  if (phasing.phased) phasing.candidates = Candidates_of(store, 1.0);
  return phasing;
}

bool Finish_block(BlockPhasing& phasing, uint32_t first, uint32_t last, AlleleMatrix& working,
                  Console& io) {
  const uint32_t m = working.haplotypeCount();
  if (!Block_fits(first, last, working)) {
    io.err << "wrong in hap_estimate_in_block!" << std::endl;
    return false;
  }
  const uint32_t width = last - first + 1;
  if (std::time(nullptr) == static_cast<std::time_t>(-1)) {
    io.out << ": time not available. Program needs time to generate random seed." << std::endl;
  }
  const uint32_t subjectCount = m / 2;
  if (phasing.asTheyAre) {
    // The choice among one candidate still draws once per subject, and the
    // rows stay as they are.
    for (uint32_t i = 0; i < subjectCount; ++i) Uniform_choice(1);
    return true;
  }
  if (!phasing.phased) {
    io.err << "Insufficient memory" << std::endl;
    return false;
  }
  const CompactStore& store = phasing.store;
  const std::vector<size_t> chosen = Draw_among(phasing.candidates);
  if (2 * chosen.size() != m) {
    io.out << "\nwrong in hap_estimate_in_block!" << std::endl;
    return false;
  }
  // Every locus is phased, so an instance's alleles are those of its class:
  // each class is decoded once.
  const size_t classCount = store.classFrequency.size();
  std::vector<uint8_t> decoded(classCount * width);
  std::vector<uint8_t> known(classCount, 0);
  for (uint32_t i = 0; i < subjectCount; ++i) {
    for (uint32_t h = 0; h < 2; ++h) {
      const size_t instance = chosen[i] + h;
      const size_t c = store.prefixClass[instance];
      uint8_t* alleles = decoded.data() + c * width;
      if (known[c] == 0) {
        for (uint32_t j = 0; j < width; ++j) {
          alleles[j] = static_cast<uint8_t>(Compact_allele(store, instance, j));
        }
        known[c] = 1;
      }
      for (uint32_t j = 0; j < width; ++j) working.set(2 * i + h, first + j, alleles[j]);
    }
  }
  return true;
}

bool hap_estimate_in_block(uint32_t first, uint32_t last, AlleleMatrix& working, Console& io) {
  BlockPhasing phasing = Phase_block(first, last, working);
  return Finish_block(phasing, first, last, working, io);
}

}  // namespace qm
