// Within-block phasing of unphased genotype rows with the EM engine, and the
// random choice of one best assignment per subject.
#include "infer/block_estimation.h"

#include <ctime>
#include <limits>

#include "run/random.h"

namespace qm {

namespace {

// Slots planned per matrix row: a block of a few SNPs rarely needs more, and
// the store grows when it does.
constexpr uint64_t kSlotsPerRow = 100;

// True when columns first..last exist in rows 0..m-1 of the matrix.
bool Block_fits(uint32_t first, uint32_t last, const RowMatrix& working, uint32_t m) {
  if (first < 1 || last < first) return false;
  if (static_cast<uint64_t>(last) - first + 1 >
      static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    return false;
  }
  if (m > working.rows.size()) return false;
  for (uint32_t r = 0; r < m; ++r) {
    if (working.rows[r].size() <= last) return false;
  }
  return true;
}

}  // namespace

size_t Pick_best(const std::vector<InstancePtr>& subjectOrdered, double threshold,
                 std::vector<size_t>& choice) {
  if (threshold > 1.0) threshold = 1.0;
  choice.clear();
  const size_t count = subjectOrdered.size();
  std::vector<size_t> candidates;
  size_t start = 0;
  while (start + 1 < count) {
    const uint64_t key = subjectOrdered[start]->subjectKey;
    size_t end = start;
    double best = subjectOrdered[start]->weight;
    for (; end + 1 < count && subjectOrdered[end]->subjectKey == key; end += 2) {
      if (subjectOrdered[end]->weight > best) best = subjectOrdered[end]->weight;
    }
    const double cutoff = threshold * best;
    candidates.clear();
    for (size_t i = start; i < end; i += 2) {
      if (subjectOrdered[i]->weight >= cutoff) candidates.push_back(i);
    }
    // One draw per subject, also for a single candidate, so that the
    // generator's sequence does not depend on how many ties occurred.
    const uint32_t pick = Uniform_choice(static_cast<uint32_t>(candidates.size()));
    const size_t chosen = candidates[pick < candidates.size() ? pick : candidates.size() - 1];
    choice.push_back(chosen);
    choice.push_back(chosen + 1);
    start = end;
  }
  return choice.size();
}

bool hap_estimate_in_block(uint32_t first, uint32_t last, const RowMatrix& /*read*/,
                           RowMatrix& working, const RowWeights& /*weights*/, uint32_t m,
                           Console& io) {
  EngineLoci& loci = engineLoci();
  loci.locusCount = 0;
  if (!Block_fits(first, last, working, m)) {
    io.err << "wrong in hap_estimate_in_block!" << std::endl;
    return false;
  }
  const uint32_t width = last - first + 1;
  loci.locusCount = static_cast<int32_t>(width);
  if (std::time(nullptr) == static_cast<std::time_t>(-1)) {
    io.out << ": time not available. Program needs time to generate random seed." << std::endl;
  }

  InstanceStore store;
  store.capacity = kSlotsPerRow * m;
  store.subjectOrdered.reserve(m);
  std::vector<int8_t> alleles(width);
  for (uint32_t i = 0; i < m / 2; ++i) {
    for (uint32_t row = 2 * i; row <= 2 * i + 1; ++row) {
      for (uint32_t j = 0; j < width; ++j) {
        alleles[j] = static_cast<int8_t>(working.rows[row][first + j]);
      }
      store.subjectOrdered.push_back(New_instance(i + 1, 0.0, 1.0, alleles.data()));
    }
  }

  loci.phasedCount = 0;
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
    for (uint32_t j = 0; j < width; ++j) working.rows[r][first + j] = chosen.alleles[j];
  }
  return true;
}

}  // namespace qm
