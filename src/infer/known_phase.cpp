#include "infer/known_phase.h"

#include <vector>

#include "infer/whole_phasing.h"
#include "model/genotype_data.h"

namespace qm {

Status Phase_with_known(const AlleleMatrix& rows, std::span<const uint32_t> rowSample,
                        std::span<const uint8_t> known, KnownPhaseMethod method,
                        PhasingResult& result) {
  const uint32_t rowCount = rows.haplotypeCount();
  const uint32_t snpCount = rows.snpCount();
  if (rowSample.size() != rowCount || snpCount == 0) return Failed_status(StatusCode::kBadInput);
  // The subjects of the phasing, two rows each: a known row twice, or the
  // two rows of an unknown sample. source[2t + c] is the row of rows that
  // subject t's copy c is made from.
  std::vector<uint32_t> source;
  source.reserve(2 * static_cast<size_t>(rowCount));
  uint32_t unknownCount = 0;  // samples to be phased
  for (uint32_t r = 0; r < rowCount; ++r) {
    const uint32_t s = rowSample[r];
    if (s >= known.size()) return Failed_status(StatusCode::kBadInput);
    if (known[s] == 1) {
      source.push_back(r);
      source.push_back(r);
    } else if (r + 1 < rowCount && rowSample[r + 1] == s) {
      ++unknownCount;
      source.push_back(r);
      source.push_back(r + 1);
      ++r;
    } else {
      return Failed_status(StatusCode::kBadInput);  // an unknown sample needs both rows
    }
  }
  if (unknownCount == 0) return Failed_status(StatusCode::kBadInput);

  GenotypeData subjects;
  subjects.identifiers.resize(source.size() / 2);
  subjects.alleles = AlleleMatrix(static_cast<uint32_t>(source.size()), 0);
  subjects.alleles.reserveColumns(snpCount);
  std::vector<uint64_t> words((source.size() + kCellsPerWord - 1) / kCellsPerWord);
  for (uint32_t j = 1; j <= snpCount; ++j) {
    const std::span<const uint64_t> column = rows.columnWords(j);
    std::fill(words.begin(), words.end(), 0);
    for (size_t i = 0; i < source.size(); ++i) {
      words[i / kCellsPerWord] |= uint64_t{Column_cell(column, source[i])}
                                  << (2 * (i % kCellsPerWord));
    }
    subjects.alleles.appendColumnWords(words);
  }

  PhasingResult phased;
  const Status status =
      method == KnownPhaseMethod::kLigation
          ? Phase_by_ligation(subjects.alleles, LigationSettings{}, phased)
          : Phase_whole_sample(subjects, kDefaultFrequencyFloor, phased);
  if (!Is_ok(status)) return status;

  // The known rows as given; each unknown sample's rows from its subject.
  AlleleMatrix haplotypes = rows;
  uint32_t subject = 0;
  for (uint32_t r = 0; r < rowCount; ++subject) {
    if (known[rowSample[r]] == 1) {
      ++r;
      continue;
    }
    for (uint32_t c = 0; c < 2; ++c) {
      for (uint32_t j = 1; j <= snpCount; ++j) {
        haplotypes.set(r + c, j, phased.haplotypes.cell(2 * subject + c, j));
      }
    }
    r += 2;
  }
  phased.haplotypes = std::move(haplotypes);
  result = std::move(phased);
  return Ok_status();
}

}  // namespace qm
