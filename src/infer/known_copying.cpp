/*
 * Takes a first phasing of all rows from Phase_with_known, regroups the rows so that the unknown
 * samples lead, and runs Copying_rounds on them. The vector order maps regrouped rows to their
 * original places, both on the way in and on the way back. Failures return before result is handed
 * on.
 */
#include "infer/known_copying.h"

#include <vector>

#include "infer/chromosome_phasing.h"

namespace qm {

Status Phase_with_known_by_copying(const AlleleMatrix& rows,
                                   std::span<const uint32_t> rowSample,
                                   std::span<const uint8_t> known,
                                   std::span<const double> morgans,
                                   const CopyingSettings& settings, PhasingResult& result) {
  PhasingResult phased;
  const Status status =
      Phase_with_known(rows, rowSample, known, KnownPhaseMethod::kLigation, phased);
  if (!Is_ok(status)) return status;
  const uint32_t rowCount = rows.haplotypeCount();
  const uint32_t snpCount = rows.snpCount();
  if (morgans.size() != snpCount) return Failed_status(StatusCode::kBadInput);

  // The unknown samples' row pairs first, then the known rows; order[i] is
  // the row of rows that row i of the rounds stands for.
  std::vector<uint32_t> order;
  std::vector<uint32_t> fixed;
  // Phase_with_known has already refused a rowSample of the wrong size or a sample number beyond
  // known, so neither index is checked again.
  for (uint32_t r = 0; r < rowCount; ++r) {
    if (known[rowSample[r]] == 1) {
      fixed.push_back(r);
    } else {
      order.push_back(r);
    }
  }
  // With rowSample 0 0 1 2 2 and only sample 1 known, order becomes 0 1 3 4 2 and targetRows 4;
  // pairs stay adjacent.
  const uint32_t targetRows = static_cast<uint32_t>(order.size());
  order.insert(order.end(), fixed.begin(), fixed.end());
  AlleleMatrix genotypes(targetRows, snpCount);
  AlleleMatrix haplotypes(rowCount, snpCount);
  for (uint32_t j = 1; j <= snpCount; ++j) {
    for (uint32_t i = 0; i < rowCount; ++i) {
      if (i < targetRows) genotypes.set(i, j, rows.cell(order[i], j));
      haplotypes.set(i, j, phased.haplotypes.cell(order[i], j));
    }
  }
  Copying_rounds(genotypes, morgans, settings, haplotypes);
  for (uint32_t j = 1; j <= snpCount; ++j) {
    // Stopping at targetRows leaves the known rows as Phase_with_known gave them.
    for (uint32_t i = 0; i < targetRows; ++i) phased.haplotypes.set(order[i], j, haplotypes.cell(i, j));
  }
  return Finish_copied_phasing(settings, phased, result);
}

}  // namespace qm
