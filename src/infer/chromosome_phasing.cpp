/*
 * Splits the genotype columns by chromosome run, hands each piece to the caller's phasing function
 * and glues the phased columns back together in run order. Results gather in a local object that
 * replaces the caller's only after the last run succeeds. The joined rows are then counted as
 * whole patterns to give the listed haplotypes and their frequencies.
 */
#include "infer/chromosome_phasing.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "model/distinct_haplotypes.h"

namespace qm {

void List_phased_rows(double frequencyFloor, PhasingResult& joined) {
  const uint32_t rowCount = joined.haplotypes.haplotypeCount();
  // Each row weighs 1, so a pattern's weight is its number of copies: 3 copies among 8 rows give a
  // frequency of 0.375.
  const std::vector<float> unit(rowCount, 1.0f);
  const DistinctHaplotypes distinct =
      Distinct_range(joined.haplotypes, unit, 1, joined.haplotypes.snpCount());
  std::vector<uint32_t> order(distinct.count());
  std::iota(order.begin(), order.end(), 0u);
  // Stability matters: patterns of equal weight must keep the order in which they were found.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return distinct.weights[a] > distinct.weights[b];
  });
  joined.listedHaplotypes = AlleleMatrix(0, joined.haplotypes.snpCount());
  std::vector<uint8_t> codes(joined.haplotypes.snpCount());
  for (const uint32_t pattern : order) {
    const double frequency = static_cast<double>(distinct.weights[pattern]) / rowCount;
    if (frequency < frequencyFloor) {
      ++joined.droppedCount;
      continue;
    }
    for (uint32_t j = 1; j <= joined.haplotypes.snpCount(); ++j) {
      codes[j - 1] = joined.haplotypes.cell(distinct.rows[pattern], j);
    }
    joined.listedHaplotypes.appendRow(codes);
    joined.frequencies.push_back(frequency);
  }
}

Status Phase_each_chromosome(const AlleleMatrix& genotypes,
                             std::span<const ChromosomeRun> runs, double frequencyFloor,
                             const PhaseStretch& phase, PhasingResult& result) {
  // Genotypes without a SNP (every record of the input monomorphic) hold no
  // phase to find: their haplotypes are the same rows without a column.
  if (genotypes.snpCount() == 0) {
    result = PhasingResult();
    result.haplotypes = AlleleMatrix(genotypes.haplotypeCount(), 0);
    return Ok_status();
  }
  // A lone run keeps the listing and frequencies that phase itself produced; nothing is recounted
  // from the rows.
  if (runs.size() < 2) return phase(genotypes, result);
  PhasingResult joined;
  joined.haplotypes = AlleleMatrix(genotypes.haplotypeCount(), 0);
  joined.haplotypes.reserveColumns(genotypes.snpCount());
  for (const ChromosomeRun& run : runs) {
    // Both bounds are inclusive and first must not exceed last: a run 5..8 gives the four columns
    // 5, 6, 7, 8.
    std::vector<uint32_t> columns(run.last - run.first + 1);
    std::iota(columns.begin(), columns.end(), run.first);
    PhasingResult part;
    const Status status = phase(genotypes.keepColumns(columns), part);
    if (!Is_ok(status)) return status;
    // Row r of every part lands in row r of the whole, so each part must keep the row count and
    // sample order of the genotypes.
    for (uint32_t j = 1; j <= part.haplotypes.snpCount(); ++j) {
      joined.haplotypes.appendColumnWords(part.haplotypes.columnWords(j));
    }
    joined.segmentCount += part.segmentCount;
    joined.segmentLength = std::max(joined.segmentLength, part.segmentLength);
    joined.levelCount = std::max(joined.levelCount, part.levelCount);
  }

  // The haplotypes over every SNP are the rows as phased: no engine saw them
  // whole, so their shares among the rows stand for their frequencies.
  List_phased_rows(frequencyFloor, joined);
  result = std::move(joined);
  return Ok_status();
}

}  // namespace qm
