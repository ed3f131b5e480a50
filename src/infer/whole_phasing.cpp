#include "infer/whole_phasing.h"

#include <vector>

#include "infer/assignment_choice.h"
#include "infer/em_engine.h"
#include "infer/inference_run.h"

namespace qm {

Status Phase_whole_sample(const GenotypeData& data, double frequencyFloor,
                          PhasingResult& result) {
  const uint32_t locusCount = data.alleles.snpCount();
  const uint32_t subjectCount = data.alleles.haplotypeCount() / 2;
  if (subjectCount == 0 || locusCount == 0) return Failed_status(StatusCode::kBadInput);

  CompactStore store;
  store.locusCount = static_cast<int32_t>(locusCount);
  store.capacity =
      Capacity_estimate(kInferenceBudgetMb, store.locusCount, kInferenceBytesPerLocus);
  std::vector<int8_t> first(locusCount);
  std::vector<int8_t> second(locusCount);
  for (uint32_t k = 0; k < subjectCount; ++k) {
    for (uint32_t j = 0; j < locusCount; ++j) {
      first[j] = static_cast<int8_t>(data.alleles.cell(2 * k, j + 1));
      second[j] = static_cast<int8_t>(data.alleles.cell(2 * k + 1, j + 1));
    }
    // Subjects are keyed by their number, as the file's inference keys them.
    if (!Load_assignment(store, k + 1ull, first.data(), second.data())) {
      return Failed_status(StatusCode::kBadInput);
    }
  }
  store.phasedCount = 0;
  if (!Phase_compact(store, LocusKind::kGenotype)) return Failed_status(StatusCode::kOutOfMemory);
  const std::vector<uint32_t> distinct = Distinct_compact(store);

  result = PhasingResult();
  uint32_t listed = 0;
  while (listed < distinct.size() && Compact_frequency(store, distinct[listed]) >= frequencyFloor) {
    ++listed;
  }
  result.listedHaplotypes = AlleleMatrix(listed, locusCount);
  for (uint32_t h = 0; h < listed; ++h) {
    for (uint32_t j = 0; j < locusCount; ++j) {
      result.listedHaplotypes.set(h, j + 1,
                                  static_cast<uint8_t>(Compact_allele(store, distinct[h], j)));
    }
    result.frequencies.push_back(Compact_frequency(store, distinct[h]));
  }
  for (size_t h = listed; h < distinct.size(); ++h) {
    if (Compact_frequency(store, distinct[h]) > 0.0) ++result.droppedCount;
  }

  // Only the assignments of largest weight are candidates for a subject, as
  // in the assignment file.
  const std::vector<size_t> choices = Choose_assignments(store, 1.0);
  result.haplotypes = AlleleMatrix(2 * static_cast<uint32_t>(choices.size()), locusCount);
  for (size_t k = 0; k < choices.size(); ++k) {
    for (size_t copy = 0; copy < 2; ++copy) {
      for (uint32_t j = 0; j < locusCount; ++j) {
        const int8_t code = Compact_allele(store, choices[k] + copy, j);
        result.haplotypes.set(static_cast<uint32_t>(2 * k + copy), j + 1,
                              code >= 0 && code <= 3 ? static_cast<uint8_t>(code) : kMissingAllele);
      }
    }
  }
  result.segmentLength = locusCount;
  result.segmentCount = 1;
  result.levelCount = 0;
  return Ok_status();
}

}  // namespace qm
