// The input of a long run, read by the reader of its format (VCF/BCF,
// PLINK binary or text, our haplotype or genotype text), and the counts of
// its columns' codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/stage_observer.h"
#include "io/sample_input.h"
#include "model/allele_matrix.h"
#include "model/genotype_data.h"
#include "model/snp_record.h"
#include "engine/analysis_settings.h"

namespace qm {

// What was read, whatever the format.
struct LongInput {
  std::vector<std::string> sampleIds;      // sample identifiers, in input order
  SnpRecords snps;                         // one record per matrix column
  std::vector<uint32_t> recordNumbers;     // record number of each column (empty: column number)
  std::vector<SkippedRecord> skipped;      // records passed over by the reader
  AlleleMatrix haplotypes;                 // phased input: two rows per sample
  GenotypeData genotypes;                  // unphased input
  bool phased = false;                     // the haplotype route
  std::vector<uint8_t> samplePhased;       // per sample, when the reader knows: 1 when no call is an unphased heterozygote
  uint32_t recordsRead = 0;                // records read (SNPs of our text formats)
  uint64_t haploidCalls = 0;               // haploid calls kept as one haplotype
  uint64_t halfMissingCalls = 0;           // half-missing calls set missing
  uint64_t otherPloidyCalls = 0;           // calls of other ploidy set missing
  uint64_t badAlleleCalls = 0;             // calls of an allele the record lacks, set missing
  std::vector<std::string> warnings;       // the reader's warnings, for the log
  std::vector<std::string> unknownSamples; // samples named by --samples but absent
  std::string reorderedList;               // variant list put in position order; empty when none
};

// Hands on what a reader read (sample) as the run's input: the samples,
// records, skipped records and call counts, the haplotypes or the
// genotypes, and the warnings of repeated records and of names shared by
// several positions.
void Take_sample_input(SampleInput&& sample, LongInput& input);

// Reads the input the options name, with threadCount threads for a .bed.
// Returns false after a message naming the file on io.err.
bool Read_long_input(const EngineSettings& o, uint32_t threadCount, LongInput& input, StageObserver& observer);

// How many rows of every column hold each code (AlleleMatrix::codeCounts),
// the columns counted in pieces on `threads` threads.
std::vector<std::array<uint32_t, 4>> Column_code_counts(const AlleleMatrix& matrix,
                                                        uint32_t threads);

// Minor-allele frequency of every column from its code counts: the rarer of
// the two alleles among the observed ones (codes 1 and 2), for the SNP table;
// -1 when none is observed.
std::vector<float> Minor_frequencies(std::span<const std::array<uint32_t, 4>> codeCounts);

}  // namespace qm
