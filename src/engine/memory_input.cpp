#include "engine/memory_input.h"

#include "engine/shared_names.h"
#include "io/record_order.h"

namespace qm {

namespace {

// The allele codes of one column for the rows of the matrix, two a sample
// (allele 1 for a value 0, allele 2 for 1; a genotype of g copies of allele
// 2 as g codes 2 after 2 - g codes 1). Returns true; false when a value is
// not a code of its kind. heterozygous gets, per sample, 1 when its genotype
// there is heterozygous (its phase unknown).
bool Column_codes(const MemoryData& data, uint32_t column, std::vector<uint8_t>& codes,
                  std::vector<uint8_t>& heterozygous) {
  const uint32_t samples = static_cast<uint32_t>(data.sampleIds.size());
  codes.assign(2 * static_cast<size_t>(samples), kMissingAllele);
  heterozygous.assign(samples, 0);
  for (uint32_t row = 0; row < data.rows; ++row) {
    const int8_t value = data.values[static_cast<size_t>(row) * data.snpCount + column];
    if (data.phased) {
      if (value < -1 || value > 1) return false;
      codes[row] = value < 0 ? kMissingAllele : value == 0 ? kAllele1 : kAllele2;
    } else {
      if (value < -1 || value > 2) return false;
      if (value < 0) continue;
      codes[2 * row] = value == 2 ? kAllele2 : kAllele1;
      codes[2 * row + 1] = value == 0 ? kAllele1 : kAllele2;
      heterozygous[row] = value == 1 ? 1 : 0;
    }
  }
  return true;
}

}  // namespace

bool Read_memory_input(const MemoryData& data, const InputSelection& selection, LongInput& input,
                       std::ostream& err) {
  const InputSelection noSamples{selection.chromosome, selection.region, ""};
  RecordFilter filter;
  if (!Make_record_filter(noSamples, filter, err)) return false;
  SampleInput sample;
  sample.sampleIds = data.sampleIds;
  sample.alleles = AlleleMatrix(2 * static_cast<uint32_t>(data.sampleIds.size()), 0);
  sample.samplePhased.assign(data.sampleIds.size(), 1);
  RecordOrder order;
  uint32_t recordNumber = 0;
  std::vector<uint8_t> codes;
  std::vector<uint8_t> heterozygous;
  for (uint32_t column = 0; column < data.snpCount; ++column) {
    const SnpRecord& snp = data.snps[column];
    if (!Take_record_place(order, snp.chromosome, snp.position, column + 1, " of the columns",
                           data.name, err)) {
      return false;
    }
    if (filter.active() && !filter.passes(snp.chromosome, snp.position)) continue;
    ++recordNumber;
    if (Repeats_kept_record(order, snp)) {
      Add_skipped(sample, recordNumber, snp, SkipReason::kDuplicate);
      continue;
    }
    if (!Column_codes(data, column, codes, heterozygous)) {
      err << data.name << ": column " << column + 1 << " (" << snp.name << ") holds a value that is not "
          << (data.phased ? "0, 1 or -1 (missing)" : "0, 1, 2 or -1 (missing)") << std::endl;
      return false;
    }
    if (Add_record(sample, recordNumber, snp, codes)) {
      Note_kept_record(order, sample.snps.back());
      for (size_t k = 0; k < heterozygous.size(); ++k) {
        if (heterozygous[k] != 0) sample.samplePhased[k] = 0;
      }
    }
  }
  if (recordNumber == 0) {
    err << data.name << ": no record in " << filter.describe() << std::endl;
    return false;
  }
  sample.recordsRead = recordNumber;
  sample.phased = data.phased;
  Take_sample_input(std::move(sample), input);
  return true;
}

}  // namespace qm
