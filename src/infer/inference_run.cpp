// The whole-sample inference run: reads the genotype file, phases every
// subject over all loci with the EM engine and writes the frequency and
// assignment files.
#include "infer/inference_run.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/observed_streams.h"
#include "infer/assignment_choice.h"
#include "infer/em_engine.h"
#include "infer/inference_output.h"
#include "io/genotype_file.h"
#include "base/format.h"
#include "base/output_file.h"

namespace qm {

namespace {


// The local date and time in the 24-character calendar form
// "Www Mmm dd hh:mm:ss yyyy", with English names whatever the locale.
// Returns false when the clock or the conversion is unavailable.
bool Local_time_text(std::string& text) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return false;
  const std::tm* local = std::localtime(&now);
  if (local == nullptr || local->tm_wday < 0 || local->tm_wday > 6 || local->tm_mon < 0 ||
      local->tm_mon > 11) {
    return false;
  }
  text = Format("%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local->tm_wday], kMonths[local->tm_mon],
                local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec,
                1900 + local->tm_year);
  return true;
}

// Reports an output file that could not be written in the inference's own
// words; the file itself has already said which one and why.
bool Opened(OutputFile& file, StageObserver& observer) {
  ObservedStreams io(observer);
  if (file.is_open()) return true;
  io.err << "Error opening output file\n" << std::flush;
  return false;
}

bool Committed(OutputFile& file, StageObserver& observer) {
  ObservedStreams io(observer);
  if (file.commit()) return true;
  io.err << "Error writing output file\n" << std::flush;
  return false;
}

// The writers below hold the frequency and assignment files of the
// inference in the forms of WriteEstimates, reading the haplotypes from the
// compact store: a list of instance objects of all haplotypes would cost
// again the memory the store saves.

// Instance i's haplotype in the characters of the input file.
std::string Decoded_line(const CompactStore& store, size_t instance,
                         std::span<const AlleleTable> tables) {
  const size_t locusCount = tables.size();
  std::string line(locusCount, ' ');
  for (size_t j = 0; j < locusCount; ++j) {
    line[j] = DecodeAllele(Compact_allele(store, instance, j), tables[j]);
  }
  return line;
}

// Instance i's haplotype in the digits 0, 1 and 2 (3 for an unphased site).
std::string Digit_line(const CompactStore& store, size_t instance, size_t locusCount) {
  std::string line(locusCount, '0');
  for (size_t j = 0; j < locusCount; ++j) {
    const int code = Compact_allele(store, instance, j);
    if (code >= kMissingAllele && code <= kUnphasedAllele) line[j] = static_cast<char>('0' + code);
  }
  return line;
}

// The frequency body: the head of Write_frequency_header, one line per
// distinct haplotype with its frequency and the running sum, then "//".
// Returns the number of haplotype lines.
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

// The assignment body: one assignment chosen per subject among those of
// largest weight, its two haplotypes as digit lines, then "//". Returns the
// number of haplotype lines, two per subject.
size_t Write_assignments(std::ostream& file, size_t locusCount, const CompactStore& store,
                         std::vector<size_t>& choices) {
  choices = Choose_assignments(store, 1.0);
  size_t lines = 0;
  for (const size_t chosen : choices) {
    file << Digit_line(store, chosen, locusCount) << "\n"
         << Digit_line(store, chosen + 1, locusCount) << "\n";
    lines += 2;
  }
  file << "//";
  return lines;
}

}  // namespace

int Infer_haplotypes(const std::string& inputName, const std::string& frequencyName,
                     const std::string& assignmentName, StageObserver& observer) {
  AlleleMatrix haplotypes;
  SnpRecords snps;
  return Infer_haplotypes(inputName, frequencyName, assignmentName, observer, haplotypes, snps);
}

int Infer_haplotypes(const std::string& inputName, const std::string& frequencyName,
                     const std::string& assignmentName, StageObserver& observer, AlleleMatrix& haplotypes,
                     SnpRecords& snps) {
  ObservedStreams io(observer);
  std::vector<size_t> choices;  // chosen assignment of every subject, filled by the writer

  std::string startTime;
  const bool haveTime = Local_time_text(startTime);
  if (haveTime) {
    io.out << "\nRun on  " << startTime << "\n";
  } else {
    io.out << ": time not available. Program needs time to generate random seed.\n";
  }

  std::ifstream input;
  std::vector<std::string> names;
  if (!Open_genotype_file(inputName, input, names, observer)) return 1;
  const uint32_t locusCount = static_cast<uint32_t>(names.size());

  CompactStore store;
  store.locusCount = static_cast<int32_t>(locusCount);
  const uint64_t capacity = Capacity_estimate(kInferenceBudgetMb, store.locusCount,
                                              kInferenceBytesPerLocus);
  io.out << Format("\nNumber of loci                  : %10ld\n", static_cast<long>(locusCount));
  io.out << Format("Maximum memory usage            : %10.1f Mb\n", kInferenceBudgetMb);
  io.out << Format("Maximum haplotype instances     : %10ld\n", static_cast<long>(capacity));

  store.capacity = capacity;
  std::vector<AlleleTable> tables(locusCount);

  // Subjects are keyed by their number among the accepted subjects, so two
  // subjects with the same identifier text stay two subjects.
  uint32_t subjects = 0;
  bool loaded = true;  // every code was one the engine holds (the reader gives 0..2)
  std::vector<int8_t> first(locusCount);
  std::vector<int8_t> second(locusCount);
  const bool complete = ReadSubjects(input, tables, observer, [&](SubjectRecord& record) {
    const uint64_t key = subjects + 1ull;
    first.assign(record.first.begin(), record.first.end());
    second.assign(record.second.begin(), record.second.end());
    if (!Load_assignment(store, key, first.data(), second.data())) loaded = false;
  }, subjects);
  if (!complete) return 1;
  if (!loaded) {
    io.err << "wrong allele code in " << inputName << "\n" << std::flush;
    return 1;
  }
  input.close();
  io.out << Format("Subjects read from data file    : %10u\n", subjects);
  if (subjects == 0) {
    io.err << "No subject read from input file\n" << std::flush;
    return 1;
  }

  if (locusCount >= static_cast<uint32_t>(kCullInterval)) {
    io.out << Format("\nRare haplotype assignments are culled every %d loci\n", kCullInterval);
    io.out << "Thresholds for trimming\n";
    io.out << Format("\tPrior probability       : %10.2g\n", kPriorTrim);
    io.out << Format("\tPosterior probability   : %10.2g\n", kPosteriorTrim);
  }
  io.out << "\nEM convergence criteria\n";
  io.out << Format("\tMaximum iterations      : %10d\n", kMaxEmIterations);
  io.out << Format("\tTolerated LLH change    : %10.2g\n", kLlhTolerance);
  if (!frequencyName.empty()) {
    io.out << Format("Haplotype frequencies output to : %10s", frequencyName.c_str()) << "\n";
  }
  if (!assignmentName.empty()) {
    io.out << Format("Haplotype assignments output to : %10s", assignmentName.c_str()) << "\n";
  }
  io.out << std::flush;

  store.phasedCount = 0;
  if (!Phase_compact(store, LocusKind::kGenotype)) {
    io.err << "Insufficient memory\n" << std::flush;
    return 1;
  }
  const std::vector<uint32_t> distinct = Distinct_compact(store);

  io.out << "\n";
  if (!frequencyName.empty()) {
    OutputFile file(frequencyName, observer);
    if (!Opened(file, observer)) return 1;
    // Without a clock the date line says so instead of a date.
    file.stream() << "haplotype estimation result: " << (haveTime ? startTime : "time not available")
         << "\n";
    const size_t written = Write_frequencies(file.stream(), names, tables, store, distinct);
    if (!Committed(file, observer)) return 1;
    io.out << written << " haplotypes written to output file " << frequencyName << "\n";
  }
  if (!assignmentName.empty()) {
    OutputFile file(assignmentName, observer);
    if (!Opened(file, observer)) return 1;
    // Only the assignments of largest weight are candidates for a subject.
    const size_t written = Write_assignments(file.stream(), locusCount, store, choices);
    if (!Committed(file, observer)) return 1;
    io.out << written << " possible assignments to " << subjects
           << " subjects written to output file " << assignmentName << "\n";
  }
  io.out << std::flush;

  // The chosen assignments, as the assignment file holds them.
  AlleleMatrix chosen;
  if (locusCount > 0) {
    std::vector<uint8_t> row(locusCount);
    for (const size_t first : choices) {
      for (size_t k = first; k <= first + 1; ++k) {
        for (uint32_t j = 0; j < locusCount; ++j) {
          const int8_t code = Compact_allele(store, k, j);
          row[j] = code >= 0 && code <= 3 ? static_cast<uint8_t>(code) : kMissingAllele;
        }
        chosen.appendRow(row);
      }
    }
  }
  haplotypes = std::move(chosen);
  snps.clear();
  for (const std::string& name : names) snps.push_back(SnpRecord{name, {}, 0, {}, {}});
  return 0;
}

}  // namespace qm
