/*
 * Turns phased haplotype records into result text on a caller's stream. Frequency mode prints a
 * header with the locus names set vertically, then a line per record with its frequency and a
 * running total. The other paths first pick assignments with Choose_assignments and print their
 * haplotypes, leaving the picked indexes in choices for the caller. Each body ends with "//"
 * without a newline, and the returned count covers haplotype lines only, not the header or this
 * terminator.
 */
#include "infer/inference_output.h"

#include <algorithm>
#include <cstdio>

#include "infer/assignment_choice.h"
#include "io/genotype_file.h"

namespace qm {

namespace {

// The allele code at a locus of a record, 0 where the record is short.
int Allele_at(const HaplotypeInstance& record, uint32_t locus) {
  // Both line builders read alleles through this check, so a record with fewer alleles than
  // locusCount still fills its whole line.
  return locus < record.alleles.size() ? record.alleles[locus] : kMissingAllele;
}

// The table of a locus; a locus without one prints as never seen.
AlleleTable Table_at(std::span<const AlleleTable> tables, uint32_t locus) {
  return locus < tables.size() ? tables[locus] : AlleleTable{};
}

// One haplotype in the characters of the input file.
std::string Decoded_line(const HaplotypeInstance& record, uint32_t locusCount,
                         std::span<const AlleleTable> tables) {
  std::string line(locusCount, ' ');
  for (uint32_t i = 0; i < locusCount; ++i) {
    line[i] = DecodeAllele(Allele_at(record, i), Table_at(tables, i));
  }
  return line;
}

// One haplotype in the digits 0, 1 and 2 that the haplotype data file reader
// accepts, whatever characters the genotype file used.
std::string Digit_line(const HaplotypeInstance& record, uint32_t locusCount) {
  std::string line(locusCount, '0');
  for (uint32_t i = 0; i < locusCount; ++i) {
    const int code = Allele_at(record, i);
    // The line starts as all '0', so a code outside this range stays '0' instead of becoming some
    // other character.
    if (code >= kMissingAllele && code <= kUnphasedAllele) line[i] = static_cast<char>('0' + code);
  }
  return line;
}

// The frequency body: header of vertical names, one line per record, "//".
size_t Write_frequencies(std::ostream& file, uint32_t locusCount,
                         std::span<const std::string> names, std::span<const AlleleTable> tables,
                         std::span<HaplotypeInstance* const> records) {
  Write_frequency_header(file, locusCount, names);
  double cumulative = 0.0;
  for (const HaplotypeInstance* record : records) {
    // Lines follow the order of records, so the cumulative column is meaningful only if the caller
    // has sorted them, as Distinct_by_frequency does.
    Write_frequency_line(file, Decoded_line(*record, locusCount, tables), record->frequency,
                         cumulative);
  }
  file << "//";
  return records.size();
}

// The pointers are borrowed and keep the order of records, so indexes put into choices fit the
// owning vector too.
std::vector<HaplotypeInstance*> References(const std::vector<InstancePtr>& records) {
  std::vector<HaplotypeInstance*> references;
  references.reserve(records.size());
  for (const InstancePtr& record : records) references.push_back(record.get());
  return references;
}

}  // namespace

size_t WriteEstimates(std::ostream& file, uint32_t locusCount, std::span<const std::string> names,
                      std::span<const AlleleTable> tables,
                      std::span<HaplotypeInstance* const> records, EstimateMode mode,
                      double threshold, std::vector<size_t>& choices) {
  if (mode == EstimateMode::kFrequency) {
    // This mode returns before choices is assigned, so the caller's vector keeps its old contents,
    // and threshold has no effect.
    return Write_frequencies(file, locusCount, names, tables, records);
  }
  choices = Choose_assignments(records, threshold);
  size_t lines = 0;
  for (const size_t chosen : choices) {
    // A chosen index names the first instance of an assignment and its partner is the next one, so
    // records must keep the pairs adjacent, as the subject-ordered array does at 2k and 2k+1.
    file << Digit_line(*records[chosen], locusCount) << "\n"
         << Digit_line(*records[chosen + 1], locusCount) << "\n";
    lines += 2;
  }
  file << "//";
  return lines;
}

size_t WriteCompletions(std::ostream& file, uint32_t locusCount,
                        std::span<const AlleleTable> tables,
                        std::span<HaplotypeInstance* const> records, double threshold,
                        std::vector<size_t>& choices) {
  choices = Choose_assignments(records, threshold);
  size_t lines = 0;
  for (const size_t chosen : choices) {
    // Only the first instance of the pair is written: single haplotypes are carried as two
    // identical instances, so the second would repeat the line.
    file << Decoded_line(*records[chosen], locusCount, tables) << "\n";
    ++lines;
  }
  file << "//";
  return lines;
}

size_t WriteEstimates(std::ostream& file, uint32_t locusCount, std::span<const std::string> names,
                      std::span<const AlleleTable> tables, const std::vector<InstancePtr>& records,
                      EstimateMode mode, double threshold, std::vector<size_t>& choices) {
  const std::vector<HaplotypeInstance*> references = References(records);
  return WriteEstimates(file, locusCount, names, tables, references, mode, threshold, choices);
}

size_t WriteCompletions(std::ostream& file, uint32_t locusCount,
                        std::span<const AlleleTable> tables,
                        const std::vector<InstancePtr>& records, double threshold,
                        std::vector<size_t>& choices) {
  const std::vector<HaplotypeInstance*> references = References(records);
  return WriteCompletions(file, locusCount, tables, references, threshold, choices);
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
      // Shorter names leave blanks below them: "ab" and "xyz" give the rows "ax", "by" and " z".
      if (r < names[i].size()) line[i] = names[i][r];
    }
    file << line;
    // The last row gets no newline, so the column titles land on the same line, after the locus
    // columns.
    if (r + 1 < height) file << "\n";
  }
  file << "\tProbability\tCumulative\n\n";
}

void Write_frequency_line(std::ostream& file, const std::string& haplotype, double frequency,
                          double& cumulative) {
  // The caller's total is updated unrounded before printing: frequencies 0.5 and 0.3 show
  // cumulative 0.5 and then 0.8. It must start at 0 for each table.
  cumulative += frequency;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "\t%11.6f\t%10.6f\n", frequency, cumulative);
  file << haplotype << numbers;
}

}  // namespace qm
