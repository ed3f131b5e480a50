#include "engine/long_input.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "base/observed_streams.h"
#include "base/shared_pieces.h"
#include "io/compressed_text.h"
#include "io/genotype_file.h"
#include "io/haplotype_file.h"
#include "io/plink_bed_reader.h"
#include "io/plink_ped_reader.h"
#include "io/vcf_reader.h"
#include "engine/repeated_records.h"
#include "engine/shared_names.h"

namespace qm {

namespace {

// A reader of sample files (VCF/BCF, PLINK binary or text): the file or
// prefix, the selection, what it read, where its messages go, its threads.
using SampleReader = bool (*)(const std::string& name, const InputSelection& selection,
                              SampleInput& sample, std::ostream& err, uint32_t threads);

// The sample readers, keyed by the input format they read.
struct SampleReaderEntry {
  InputFormat format;   // the format, as the input option names it
  SampleReader read;    // its reader
};

constexpr SampleReaderEntry kSampleReaders[] = {
    {InputFormat::kVcf,
     [](const std::string& name, const InputSelection& selection, SampleInput& sample,
        std::ostream& err, uint32_t) { return Read_vcf(name, selection, sample, err); }},
    {InputFormat::kPlinkBinary,
     [](const std::string& name, const InputSelection& selection, SampleInput& sample,
        std::ostream& err, uint32_t threads) {
       return Read_plink_bed(name, selection, sample, err, threads);
     }},
    {InputFormat::kPlinkText,
     [](const std::string& name, const InputSelection& selection, SampleInput& sample,
        std::ostream& err, uint32_t) { return Read_plink_ped(name, selection, sample, err); }},
};

}  // namespace

void Take_sample_input(SampleInput&& sample, LongInput& input) {
  input.sampleIds = sample.sampleIds;
  input.recordNumbers = std::move(sample.snpRecordNumbers);
  input.skipped = std::move(sample.skipped);
  input.recordsRead = sample.recordsRead;
  input.haploidCalls = sample.haploidCalls;
  input.halfMissingCalls = sample.halfMissingCalls;
  input.otherPloidyCalls = sample.otherPloidyCalls;
  input.badAlleleCalls = sample.badAlleleCalls;
  input.warnings = sample.warnings;
  input.unknownSamples = sample.unknownSamples;
  input.reorderedList = sample.reorderedList;
  input.phased = sample.phased;
  input.samplePhased = std::move(sample.samplePhased);
  if (sample.phased) {
    input.haplotypes = std::move(sample.alleles);
    input.snps = std::move(sample.snps);
  } else {
    input.genotypes = To_genotype_data(std::move(sample));
    // One list of records for the run: the phasing stages do not read the
    // genotypes' own.
    input.snps = std::move(input.genotypes.snps);
  }
  const std::string repeated = Repeated_record_warning(input.skipped);
  if (!repeated.empty()) input.warnings.push_back(repeated);
  const std::string shared = Shared_name_warning(input.snps);
  if (!shared.empty()) input.warnings.push_back(shared);
}

bool Read_long_input(const EngineSettings& o, uint32_t threadCount, LongInput& input, StageObserver& observer) {
  ObservedStreams io(observer);
  std::ostream& err = io.err;
  if (o.format == InputFormat::kHaplotypeText || o.format == InputFormat::kGenotypeText) {
    // An empty file is told as such rather than as one without a SNP.
    std::error_code sizeError;
    if (std::filesystem::is_regular_file(o.input, sizeError) &&
        std::filesystem::file_size(o.input, sizeError) == 0 && !sizeError) {
      err << "quillmark: " << o.input << ": the file is empty" << std::endl;
      return false;
    }
    std::unique_ptr<CompressedTextStream> stream = Open_text_input(o.input, err);
    if (!stream) return false;
    bool read = false;
    if (o.format == InputFormat::kHaplotypeText) {
      input.phased = true;
      read = ReadHaplotypeStream(*stream, o.input, input.haplotypes, input.snps, observer);
      if (input.snps.size() < input.haplotypes.snpCount()) {
        input.snps.resize(input.haplotypes.snpCount());
      }
      for (uint32_t k = 0; 2 * k < input.haplotypes.haplotypeCount(); ++k) {
        input.sampleIds.push_back("sample" + std::to_string(k + 1));
      }
    } else {
      // A file that is no genotype file would print a message for each of
      // its records: the first few tell what is wrong.
      constexpr uint32_t kShownDataErrors = 5;
      read = ReadGenotypeStream(*stream, input.genotypes, observer, kShownDataErrors);
      // One list of records for the run: the phasing stages do not read the
      // genotypes' own.
      input.snps = std::move(input.genotypes.snps);
      input.sampleIds = input.genotypes.identifiers;
    }
    if (stream->readFailed()) {
      err << "quillmark: " << o.input << ": the file is damaged or cut short" << std::endl;
      return false;
    }
    if (!read) {
      err << "quillmark: " << o.input << ": the file could not be read" << std::endl;
      return false;
    }
    input.recordsRead = static_cast<uint32_t>(input.snps.size());
    return true;
  }

  SampleInput sample;
  const InputSelection selection{o.chromosome, o.region, o.samplesFile};
  bool read = false;
  for (const SampleReaderEntry& reader : kSampleReaders) {
    if (reader.format == o.format) read = reader.read(o.input, selection, sample, err, threadCount);
  }
  if (!read) return false;
  Take_sample_input(std::move(sample), input);
  return true;
}

std::vector<std::array<uint32_t, 4>> Column_code_counts(const AlleleMatrix& matrix,
                                                        uint32_t threads) {
  const uint32_t columns = matrix.snpCount();
  std::vector<std::array<uint32_t, 4>> counts(columns);
  // Fewer columns than this are not worth a thread of their own.
  constexpr uint32_t kColumnsPerPiece = 4096;
  Share_column_runs(columns, kColumnsPerPiece, threads, [&](size_t, uint32_t first, uint32_t end) {
    for (uint32_t column = first; column < end; ++column) counts[column - 1] = matrix.codeCounts(column);
  });
  return counts;
}

std::vector<float> Minor_frequencies(std::span<const std::array<uint32_t, 4>> codeCounts) {
  std::vector<float> frequencies(codeCounts.size(), -1.0f);
  for (size_t j = 0; j < codeCounts.size(); ++j) {
    const uint64_t first = codeCounts[j][kAllele1];
    const uint64_t second = codeCounts[j][kAllele2];
    if (first + second == 0) continue;
    const double f = static_cast<double>(first) / static_cast<double>(first + second);
    frequencies[j] = static_cast<float>(f < 0.5 ? f : 1.0 - f);
  }
  return frequencies;
}

}  // namespace qm
