// Writers of the haplotype inference results: the haplotype frequency file
// (distinct haplotypes with their frequencies), the haplotype assignment file
// (two haplotypes per subject, readable as a haplotype data file) and the
// completion file of the EM completion of missing alleles, in their shared
// pieces.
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

// Chooses one assignment per subject of a phased compact store with
// Choose_assignments, stores the position of its first instance in choices
// and writes only its first haplotype (alleles as Decode_allele gives them,
// one table per locus), then "//" without a line end. Returns the number of
// lines written, one per subject.
size_t Write_completions(std::ostream& file, std::span<const AlleleTable> tables,
                         const CompactStore& store, double threshold,
                         std::vector<size_t>& choices);

// Instance i's haplotype of a compact store in the characters of the input
// file (one per table), and in the digits 0, 1 and 2 (3 for an unphased
// site, 0 for any other code) that the haplotype data file reader accepts.
std::string Decoded_line(const CompactStore& store, size_t instance,
                         std::span<const AlleleTable> tables);
std::string Digit_line(const CompactStore& store, size_t instance, size_t locusCount);

// The frequency body of a phased compact store: the head of
// Write_frequency_header, one line per distinct haplotype (instances as
// Distinct_compact lists them, alleles as Decode_allele gives them, one table
// per locus) with its frequency and the running sum, then "//" without a
// line end. Returns the number of haplotype lines.
size_t Write_frequencies(std::ostream& file, std::span<const std::string> names,
                         std::span<const AlleleTable> tables, const CompactStore& store,
                         std::span<const uint32_t> distinct);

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
