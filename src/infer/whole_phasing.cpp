#include "infer/whole_phasing.h"

#include <vector>

#include "infer/assignment_choice.h"
#include "infer/em_engine.h"
#include "infer/inference_run.h"

namespace qm {

PhasingStatus Phase_whole_sample(const GenotypeData& data, double frequencyFloor,
                                 PhasingResult& result) {
  const uint32_t locusCount = data.alleles.snpCount();
  const uint32_t subjectCount = data.alleles.haplotypeCount() / 2;
  if (subjectCount == 0 || locusCount == 0) return PhasingStatus::kNoSubject;

  InstanceStore store;
  store.locusCount = static_cast<int32_t>(locusCount);
  store.capacity =
      Capacity_estimate(kInferenceBudgetMb, store.locusCount, kInferenceBytesPerLocus);
  store.subjectOrdered.reserve(2 * static_cast<size_t>(subjectCount));
  std::vector<int8_t> codes(locusCount);
  for (uint32_t row = 0; row < 2 * subjectCount; ++row) {
    for (uint32_t j = 0; j < locusCount; ++j) {
      codes[j] = static_cast<int8_t>(data.alleles.cell(row, j + 1));
    }
    // Subjects are keyed by their number, as the file's inference keys them.
    store.subjectOrdered.push_back(New_instance(row / 2 + 1, 0.0, 1.0, codes.data(), locusCount));
  }
  store.phasedCount = 0;
  if (!Phase_loci(store, LocusKind::kGenotype)) return PhasingStatus::kEngineFailed;
  const std::vector<HaplotypeInstance*> distinct = Distinct_by_frequency(store);

  result = PhasingResult();
  uint32_t listed = 0;
  while (listed < distinct.size() && distinct[listed]->frequency >= frequencyFloor) ++listed;
  result.listedHaplotypes = AlleleMatrix(listed, locusCount);
  for (uint32_t h = 0; h < listed; ++h) {
    for (uint32_t j = 0; j < locusCount; ++j) {
      result.listedHaplotypes.set(h, j + 1, static_cast<uint8_t>(distinct[h]->alleles[j]));
    }
    result.frequencies.push_back(distinct[h]->frequency);
  }
  for (size_t h = listed; h < distinct.size(); ++h) {
    if (distinct[h]->frequency > 0.0) ++result.droppedCount;
  }

  // Only the assignments of largest weight are candidates for a subject, as
  // in the assignment file.
  const std::vector<size_t> choices = Choose_assignments(store.subjectOrdered, 1.0);
  result.haplotypes = AlleleMatrix(2 * static_cast<uint32_t>(choices.size()), locusCount);
  for (size_t k = 0; k < choices.size(); ++k) {
    for (size_t copy = 0; copy < 2; ++copy) {
      const HaplotypeInstance& haplotype = *store.subjectOrdered[choices[k] + copy];
      for (uint32_t j = 0; j < locusCount; ++j) {
        const int8_t code = haplotype.alleles[j];
        result.haplotypes.set(static_cast<uint32_t>(2 * k + copy), j + 1,
                              code >= 0 && code <= 3 ? static_cast<uint8_t>(code) : kMissingAllele);
      }
    }
  }
  result.segmentLength = locusCount;
  result.segmentCount = 1;
  result.levelCount = 0;
  return PhasingStatus::kPhased;
}

}  // namespace qm
