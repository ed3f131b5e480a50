// The input of an analysis taken from memory in place of a file: a matrix
// of haplotypes or of genotypes with the SNPs' records and the samples'
// names, read as the VCF reader reads the same data (the selection applied,
// records out of order refused, repeated and monomorphic records passed
// over), so that both give the same analysis.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "engine/long_input.h"
#include "io/sample_input.h"
#include "model/snp_record.h"

namespace qm {

// The data as the caller holds them.
struct MemoryData {
  std::string name;                   // what messages call the data, e.g. "the haplotype array"
  bool phased = false;                // true: rows are haplotypes, two a sample; false: genotypes
  uint32_t rows = 0;                  // rows of values: 2 x samples when phased, else samples
  uint32_t snpCount = 0;              // columns of values, one a SNP
  std::span<const int8_t> values;     // rows x snpCount, row after row: haplotypes 0/1, genotypes 0/1/2 (count of allele 2), -1 missing
  std::vector<std::string> sampleIds; // one a sample
  SnpRecords snps;                    // one a column: name, chromosome, position, allele texts
};

// Reads the data into input, keeping the records the selection's chromosome
// and region hold (its samples file is not read: the caller picks the
// samples). Returns true; false after a message on err naming the data and
// the column when a value is not a code of its kind, a record lies before
// the one ahead of it on its chromosome, or the selection keeps no record.
bool Read_memory_input(const MemoryData& data, const InputSelection& selection, LongInput& input,
                       std::ostream& err);

}  // namespace qm
