// Writers of the haplotype inference results: the haplotype frequency file
// (distinct haplotypes with their frequencies), the haplotype assignment file
// (two haplotypes per subject, readable as a haplotype data file) and the
// completion file of the EM completion of missing alleles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "infer/em_engine.h"
#include "model/genotype_data.h"

namespace qm {

// What WriteEstimates writes.
enum class EstimateMode : int {
  kFrequency = 0,   // distinct haplotypes with frequency and cumulative frequency
  kAssignment = 1,  // the chosen assignment of every subject, two lines each
};

// Frequency mode: writes an empty line, the locus names vertically (one line
// per character of the longest name, "\tProbability\tCumulative" after the
// last), an empty line, one line per record (alleles as DecodeAllele gives
// them, "\t%11.6lf\t%10.6lf" with the frequency and the running sum) and
// "//" without a line end; draws no random number and leaves choices alone.
// Assignment mode: chooses one assignment per subject with
// Choose_assignments, stores the position of its first
// record in choices (one entry per subject, in subject order) and writes its
// two haplotypes as the digits 0, 1 and 2, then "//" without a line end.
// Returns the number of haplotype lines written: the record count in
// frequency mode, two per subject in assignment mode.
size_t WriteEstimates(std::ostream& file, uint32_t locusCount, std::span<const std::string> names,
                      std::span<const AlleleTable> tables,
                      std::span<HaplotypeInstance* const> records, EstimateMode mode,
                      double threshold, std::vector<size_t>& choices);

// Chooses one assignment per subject with Choose_assignments, stores
// its position in choices and writes only its first haplotype (alleles as
// DecodeAllele gives them), then "//" without a line end. Returns the number
// of lines written, one per subject.
size_t WriteCompletions(std::ostream& file, uint32_t locusCount,
                        std::span<const AlleleTable> tables,
                        std::span<HaplotypeInstance* const> records, double threshold,
                        std::vector<size_t>& choices);

// The same writers over the store's owning array.
size_t WriteEstimates(std::ostream& file, uint32_t locusCount, std::span<const std::string> names,
                      std::span<const AlleleTable> tables, const std::vector<InstancePtr>& records,
                      EstimateMode mode, double threshold, std::vector<size_t>& choices);
size_t WriteCompletions(std::ostream& file, uint32_t locusCount,
                        std::span<const AlleleTable> tables,
                        const std::vector<InstancePtr>& records, double threshold,
                        std::vector<size_t>& choices);

// The head of the frequency file's body: an empty line, the locus names
// vertically (one line per character of the longest name,
// "\tProbability\tCumulative" after the last) and an empty line.
void Write_frequency_header(std::ostream& file, size_t locusCount,
                            std::span<const std::string> names);

// One line of the frequency body: the haplotype's characters, its frequency
// and the running sum (added here), as "\t%11.6lf\t%10.6lf".
void Write_frequency_line(std::ostream& file, const std::string& haplotype, double frequency,
                          double& cumulative);

}  // namespace qm
