#include "io/inference_output.h"

#include <algorithm>
#include <cstdio>

#include "run/random.h"

namespace qm {

namespace {

// The allele code at a locus of a record, 0 where the record is short.
int Allele_at(const HaplotypeInstance& record, uint32_t locus) {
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
    if (code >= kMissingAllele && code <= kUnphasedAllele) line[i] = static_cast<char>('0' + code);
  }
  return line;
}

// Chooses one assignment of the subject whose first assignment starts at
// record position start. end receives the position just after the subject's
// last assignment. Returns the position of the chosen assignment's first
// record.
size_t Choose_assignment(std::span<HaplotypeInstance* const> records, size_t start,
                         double threshold, std::vector<size_t>& candidates, size_t& end) {
  const uint64_t key = records[start]->subjectKey;
  double largest = records[start]->weight;  // an assignment's weight is its first record's
  end = start;
  while (end + 1 < records.size() && records[end]->subjectKey == key) {
    largest = std::max(largest, records[end]->weight);
    end += 2;
  }
  // A threshold above 1 would leave no candidate; it means "largest only".
  const double bar = std::min(threshold, 1.0) * largest;
  candidates.clear();
  for (size_t j = start; j < end; j += 2) {
    if (records[j]->weight >= bar) candidates.push_back(j);
  }
  // Weights that compare with nothing (not a number) leave no candidate; then
  // every assignment of the subject is one.
  if (candidates.empty()) {
    for (size_t j = start; j < end; j += 2) candidates.push_back(j);
  }
  // Equal candidates are told apart by chance: one draw per subject, also
  // when there is a single candidate, so the generator moves the same way
  // whatever the weights are.
  const uint32_t pick = Uniform_choice(static_cast<uint32_t>(candidates.size()));
  return candidates[std::min<size_t>(pick, candidates.size() - 1)];
}

// The frequency body: header of vertical names, one line per record, "//".
size_t Write_frequencies(std::ostream& file, uint32_t locusCount,
                         std::span<const std::string> names, std::span<const AlleleTable> tables,
                         std::span<HaplotypeInstance* const> records) {
  file << "\n";
  size_t height = 0;  // length of the longest name
  for (uint32_t i = 0; i < locusCount && i < names.size(); ++i) {
    height = std::max(height, names[i].size());
  }
  // Each name stands in the column of its locus, read from top to bottom.
  for (size_t r = 0; r < height; ++r) {
    std::string line(locusCount, ' ');
    for (uint32_t i = 0; i < locusCount && i < names.size(); ++i) {
      if (r < names[i].size()) line[i] = names[i][r];
    }
    file << line;
    if (r + 1 < height) file << "\n";
  }
  file << "\tProbability\tCumulative\n\n";

  double cumulative = 0.0;
  char numbers[96];
  for (const HaplotypeInstance* record : records) {
    cumulative += record->frequency;
    std::snprintf(numbers, sizeof numbers, "\t%11.6f\t%10.6f\n", record->frequency, cumulative);
    file << Decoded_line(*record, locusCount, tables) << numbers;
  }
  file << "//";
  return records.size();
}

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
    return Write_frequencies(file, locusCount, names, tables, records);
  }
  choices.clear();
  std::vector<size_t> candidates;
  size_t lines = 0;
  // A trailing record without a partner is no assignment and is not read.
  for (size_t start = 0, end = 0; start + 1 < records.size(); start = end) {
    const size_t chosen = Choose_assignment(records, start, threshold, candidates, end);
    choices.push_back(chosen);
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
  choices.clear();
  std::vector<size_t> candidates;
  size_t lines = 0;
  for (size_t start = 0, end = 0; start + 1 < records.size(); start = end) {
    const size_t chosen = Choose_assignment(records, start, threshold, candidates, end);
    choices.push_back(chosen);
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

}  // namespace qm
