#include "infer/inference_output.h"

#include <algorithm>
#include <cstdio>

#include "infer/assignment_choice.h"
#include "io/genotype_file.h"

namespace qm {

size_t Write_completions(std::ostream& file, std::span<const AlleleTable> tables,
                         const CompactStore& store, double threshold,
                         std::vector<size_t>& choices) {
  choices = Choose_assignments(store, threshold);
  for (const size_t chosen : choices) file << Decoded_line(store, chosen, tables) << "\n";
  file << "//";
  return choices.size();
}

size_t Write_frequencies(std::ostream& file, std::span<const std::string> names,
                         std::span<const AlleleTable> tables, const CompactStore& store,
                         std::span<const uint32_t> distinct) {
  Write_frequency_header(file, tables.size(), names);
  double cumulative = 0.0;
  for (const uint32_t instance : distinct) {
    Write_frequency_line(file, Decoded_line(store, instance, tables),
                         Compact_frequency(store, instance), cumulative);
  }
  file << "//";
  return distinct.size();
}

std::string Decoded_line(const CompactStore& store, size_t instance,
                         std::span<const AlleleTable> tables) {
  const size_t locusCount = tables.size();
  std::string line(locusCount, ' ');
  for (size_t j = 0; j < locusCount; ++j) {
    line[j] = Decode_allele(Compact_allele(store, instance, j), tables[j]);
  }
  return line;
}

std::string Digit_line(const CompactStore& store, size_t instance, size_t locusCount) {
  std::string line(locusCount, '0');
  for (size_t j = 0; j < locusCount; ++j) {
    const int code = Compact_allele(store, instance, j);
    if (code >= kMissingAllele && code <= kUnphasedAllele) line[j] = static_cast<char>('0' + code);
  }
  return line;
}

void Write_frequency_header(std::ostream& file, size_t locusCount,
                            std::span<const std::string> names) {
  file << "\n";
  size_t height = 0;  // length of the longest name
  for (size_t i = 0; i < locusCount && i < names.size(); ++i) {
    height = std::max(height, names[i].size());
  }
  // Each name stands in the column of its locus, read from top to bottom.
  for (size_t r = 0; r < height; ++r) {
    std::string line(locusCount, ' ');
    for (size_t i = 0; i < locusCount && i < names.size(); ++i) {
      if (r < names[i].size()) line[i] = names[i][r];
    }
    file << line;
    if (r + 1 < height) file << "\n";
  }
  file << "\tProbability\tCumulative\n\n";
}

void Write_frequency_line(std::ostream& file, const std::string& haplotype, double frequency,
                          double& cumulative) {
  cumulative += frequency;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "\t%11.6f\t%10.6f\n", frequency, cumulative);
  file << haplotype << numbers;
}

}  // namespace qm
