// Within-block phasing of unphased genotype rows with the EM engine, and the
// random choice of one best assignment per subject.
#include "infer/block_estimation.h"

#include <ctime>
#include <limits>

#include "infer/assignment_choice.h"

namespace qm {

namespace {

// Slots planned per matrix row: a block of a few SNPs rarely needs more, and
// the store grows when it does.
constexpr uint64_t kSlotsPerRow = 100;

// True when columns first..last exist in rows 0..m-1 of the matrix.
bool Block_fits(uint32_t first, uint32_t last, const AlleleMatrix& working) {
  return first >= 1 && first <= last && last <= working.snpCount();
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

bool hap_estimate_in_block(uint32_t first, uint32_t last, AlleleMatrix& working, Console& io) {
  const uint32_t m = working.haplotypeCount();
  if (!Block_fits(first, last, working)) {
    io.err << "wrong in hap_estimate_in_block!" << std::endl;
    return false;
  }
  const uint32_t width = last - first + 1;
  if (std::time(nullptr) == static_cast<std::time_t>(-1)) {
    io.out << ": time not available. Program needs time to generate random seed." << std::endl;
  }

  InstanceStore store;
  store.locusCount = static_cast<int32_t>(width);
  store.capacity = kSlotsPerRow * m;
  store.subjectOrdered.reserve(m);
  std::vector<int8_t> alleles(width);
  for (uint32_t i = 0; i < m / 2; ++i) {
    for (uint32_t row = 2 * i; row <= 2 * i + 1; ++row) {
      for (uint32_t j = 0; j < width; ++j) {
        alleles[j] = static_cast<int8_t>(working.cell(row, first + j));
      }
      store.subjectOrdered.push_back(New_instance(i + 1, 0.0, 1.0, alleles.data(), width));
    }
  }

  if (!Phase_loci(store, LocusKind::kGenotype)) {
    io.err << "Insufficient memory" << std::endl;
    return false;
  }

  std::vector<size_t> choice;
  if (Pick_best(store.subjectOrdered, 1.0, choice) != m) {
    io.out << "\nwrong in hap_estimate_in_block!" << std::endl;
    return false;
  }
  for (uint32_t r = 0; r < m; ++r) {
    const HaplotypeInstance& chosen = *store.subjectOrdered[choice[r]];
    for (uint32_t j = 0; j < width; ++j) {
      working.set(r, first + j, static_cast<uint8_t>(chosen.alleles[j]));
    }
  }
  return true;
}

}  // namespace qm
