#include "run/long_run.h"
#include "base/counted.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <span>
#include <sstream>
#include <system_error>
#include <utility>

#include <unistd.h>

#include "impute/window_fill.h"
#include "infer/known_phase.h"
#include "infer/chromosome_phasing.h"
#include "infer/ligation_phasing.h"
#include "io/maf_filter.h"
#include "io/minor_filter.h"
#include "io/phased_vcf.h"
#include "io/plink_block_files.h"
#include "io/result_tables.h"
#include "io/sample_input.h"
#include "model/chromosome_runs.h"
#include "model/distinct_haplotypes.h"
#include "model/kept_snps.h"
#include "model/run_result.h"
#include "model/weights.h"
#include "picture/ld_plot.h"
#include "capture/genotype_two_locus.h"
#include "base/format.h"
#include "base/processors.h"
#include "engine/capture_report.h"
#include "run/ld_outputs.h"
#include "run/ld_viewer_output.h"
#include "engine/generators.h"
#include "engine/long_input.h"
#include "run/log_lines.h"
#include "run/long_options.h"
#include "run/long_outputs.h"
#include "run/long_observer.h"
#include "run/status_exit.h"
#include "engine/analysis.h"
#include "engine/no_snp_message.h"
#include "base/output_file.h"
#include "base/output_set.h"
#include "run/output_prefix.h"
#include "engine/plink_founders.h"
#include "engine/plink_partition.h"
#include "engine/population_panel.h"
#include "engine/population_report.h"
#include "engine/panel.h"
#include "engine/panel_matches.h"
#include "run/prompts.h"
#include "base/random.h"
#include "run/report.h"
#include "run/stage_codes.h"
#include "run/run_log.h"
#include "run/run_stage.h"
#include "engine/search_summary.h"
#include "engine/whole_phasing_bound.h"
#include "engine/sample_phasing.h"
#include "engine/sample_screen.h"
#include "run/settings.h"
#include "engine/stages.h"

namespace qm {

namespace {

constexpr const char* kProgramVersion = "2.0.0";

std::string Fixed(double value, int decimals) {
  return Format("%.*f", decimals, value);
}

// Whether the summary line reached standard output (a full disk or a closed
// pipe leaves the stream failed; SIGPIPE is ignored, so the write fails with
// EPIPE). Returns true when written; false after a message on err.
bool Summary_written(std::ostream& out, std::ostream& err) {
  if (out) return true;
  const int error = errno;
  err << "quillmark: the summary line could not be written to standard output"
      << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << std::endl;
  return false;
}

}  // namespace

// Reads the lists the options name (the panel's SNPs, the populations) and
// checks that the block table can be read, before the input, so that a
// missing list ends the run at once; their names are matched once the SNPs
// are filtered. Returns false after a message on err.
bool Read_lists(const LongOptions& o, AnalysisInput& in, std::ostream& err) {
  if (!o.includeTags.empty() && !Read_snp_list(o.includeTags, in.includeNames, err)) return false;
  if (!o.excludeTags.empty() && !Read_snp_list(o.excludeTags, in.excludeNames, err)) return false;
  if (!o.evaluatePanel.empty() && !Read_snp_list(o.evaluatePanel, in.panelNames, err)) return false;
  if (!o.populationsFile.empty() && !Read_population_list(o, in.populations, err)) return false;
  if (!o.blocksFrom.empty() && !std::ifstream(o.blocksFrom).is_open()) {
    err << "quillmark: can not read the block table " << o.blocksFrom << std::endl;
    return false;
  }
  return true;
}

// Reads the input the options name and keeps the listed populations'
// samples. Returns false after a message on err.
bool Read_analysis_input(const LongOptions& o, uint32_t threadCount, AnalysisInput& in,
                         Progress& progress, Console& io, std::ostream& err) {
  progress.show("reading " + o.input);
  ConsoleObserver told(io);
  if (!Read_long_input(o, threadCount, in.read, told)) return false;
  if (!in.populations.names.empty() &&
      !Keep_population_samples(in.populations, in.read, in.populationNotes,
                               in.populationWarnings, err)) {
    progress.clear();
    return false;
  }
  if (o.plot && !Check_plot_chromosomes(in.read.snps, o.input, err)) {
    progress.clear();
    return false;
  }
  return true;
}

// The phase the run made over every SNP, for PREFIX.phased.vcf.gz: the
// whole-sample phasing's or, when the blocks were phased one at a time, a
// phasing of the whole sample by --phase-method made for this file. Phased
// input needs none. Returns false after a message on err.
bool Write_phased_output(const LongOptions& o, const AnalysisInput& in, AnalysisResult& a,
                         RunLog& log, Progress& progress, Console& io, std::ostream& err) {
  const std::string& prefix = o.outPrefix;
  const LongInput& input = in.read;
  const AlleleMatrix* phased = nullptr;
  if (a.wholePhased) {
    phased = &a.phasing.haplotypes;
  } else if (!input.phased) {
    const PhaseStretch phaseStretch = Stretch_phaser(o.phaseMethod, a.morgans, a.threadCount);
    const Status phaseStatus =
        Phase_each_chromosome(input.genotypes.alleles, Chromosome_runs(input.snps),
                              kFrequencyFloor, phaseStretch, a.phasing);
    if (!Is_ok(phaseStatus)) {
      progress.clear();
      err << "quillmark: " << o.input << ": the genotypes could not be phased for "
          << prefix << ".phased.vcf.gz" << std::endl;
      return false;
    }
    log.line("  " + prefix + ".phased.vcf.gz: the blocks were phased one at a time; the file "
             "holds a phasing of the whole sample by --phase-method " +
             (o.phaseMethod == PhaseMethod::kLigate ? std::string("ligate")
              : o.phaseMethod == PhaseMethod::kHmm  ? std::string("hmm")
                                                    : std::string("whole")));
    phased = &a.phasing.haplotypes;
  }
  if (phased == nullptr) {
    log.warn("the input is phased already: no " + prefix + ".phased.vcf.gz written");
  } else if (a.route.screen.samplesHalved != 0) {
    log.warn(Counted(a.route.screen.samplesHalved, "sample keeps", "samples keep") +
             " one haplotype: no " +
             prefix + ".phased.vcf.gz written (its calls have two alleles)");
  } else if (ConsoleObserver told(io); !Write_phased_vcf(prefix + ".phased.vcf.gz", *phased,
                                                         input.sampleIds, input.snps, told)) {
    return false;
  }
  return true;
}

// Writes every output of the analysis but the log: the phasing's
// frequencies, the tables, the report, the PLINK block files, the LD
// picture, table and viewer, the phased VCF. Returns false after a message.
bool Write_long_outputs(const LongOptions& o, const AnalysisInput& in, AnalysisResult& a,
                        RunLog& log, Progress& progress, Console& io, std::ostream& err) {
  const std::string& prefix = o.outPrefix;
  const LongInput& input = in.read;
  ConsoleObserver told(io);
  if (a.wholePhased && !Write_frequencies(prefix + ".hap", a.phasing, input.snps, told)) {
    return false;
  }
  progress.show("writing " + prefix + ".*");
  TableInput tables;
  tables.snps = input.snps;
  tables.recordNumbers = input.recordNumbers;
  tables.skipped = input.skipped;
  tables.minorFrequencies = a.minorFrequencies;
  tables.marks = a.marks;
  tables.capture = a.capture.cells;
  tables.untagged = o.tags == TagCriterion::kNone;
  if (!Write_blocks_table(prefix, a.run, tables, told)) return false;
  if (!Write_snps_table(prefix, a.run, tables, told)) return false;
  if (!a.populationViews.empty() &&
      !Write_population_tables(prefix, a.populationViews, a.populationPanel, a.populationCapture,
                               a.run, a.keptNamed, told)) {
    return false;
  }
  if ((o.plinkFiles || o.blocks == BlockDefinition::kPlink) &&
      !Write_plink_block_files(prefix, a.run, a.keptNamed, told)) {
    return false;
  }
  if (a.kept.count() != 0 && !Write_report(prefix + ".qmk", Report_facts_of(a.settings), a.run, io)) {
    return false;
  }
  LdOutputInput ld;
  ld.keptNamed = &a.keptNamed;
  ld.result = &a.run;
  ld.sampleCount = static_cast<uint32_t>(input.sampleIds.size());
  ld.genotypeRows = a.genotypeRows;
  ld.genotypePlanes = &a.genotypePlanes;
  ld.keptMatrix = &a.keptMatrix;
  ld.weights = &a.weights;
  ld.threadCount = a.threadCount;
  if (!Write_ld_outputs(o, ld, log, err)) return false;
  const LdViewerInput viewer{&ld, a.capture.cells, a.minorFrequencies, a.kept.inputNumbers,
                             a.threadCount};
  if (!Write_ld_viewer(o, viewer, log, err)) return false;
  return !o.writePhased || Write_phased_output(o, in, a, log, progress, io, err);
}

// The log's # results and # summary sections and the log file itself.
// Returns false after a message on io.err when the log is not written.
bool Write_long_log(const LongOptions& o, const AnalysisInput& in, const AnalysisResult& a,
                    double seconds, RunLog& log, Console& io) {
  uint32_t multiSnpBlocks = 0;
  for (const BlockResult& block : a.run.blocks) {
    if (block.lastColumn > block.firstColumn) ++multiSnpBlocks;
  }
  if (a.kept.count() != 0) {
    log.line("# results");
    if (o.tags != TagCriterion::kNone) {
      log.line(Tagless_blocks_line(a.run, a.marks, o.tags, !o.evaluatePanel.empty()));
    }
  }
  log.line("# summary");
  log.summary("samples", std::to_string(in.read.sampleIds.size()));
  log.summary("haplotypes", std::to_string(a.run.haplotypeCount));
  log.summary("records read", std::to_string(in.read.recordsRead));
  log.summary("records skipped", std::to_string(in.read.skipped.size()));
  log.summary("snps kept", std::to_string(a.kept.count()));
  log.summary("blocks", std::to_string(a.run.blocks.size()));
  log.summary("multi-snp blocks", std::to_string(multiSnpBlocks));
  log.summary("tags", std::to_string(a.run.tagTotal));
  if (!a.capture.summary.empty()) log.summary("capture", a.capture.summary);
  log.summary("run time", Fixed(seconds, 3) + " s");
  ConsoleObserver told(io);
  OutputFile file(o.outPrefix + ".log", told);
  if (!file.is_open()) return false;
  file.stream() << log.text();
  return file.commit();
}

namespace {

// The summary line on standard output. Returns false after a message on err
// when it was not written: pipelines read it.
bool Write_summary_line(const LongOptions& o, const AnalysisResult& a, std::ostream& out,
                        std::ostream& err) {
  uint32_t multiSnpBlocks = 0;
  for (const BlockResult& block : a.run.blocks) {
    if (block.lastColumn > block.firstColumn) ++multiSnpBlocks;
  }
  errno = 0;
  out << Counted(a.run.blocks.size(), "block", "blocks") << " (" << multiSnpBlocks
      << " of two or more SNPs) and " << Counted(a.run.tagTotal, "tag SNP", "tag SNPs")
      << " over " << Counted(a.kept.count(), "SNP", "SNPs") << ": " << o.outPrefix
      << ".blocks.tsv" << std::endl;
  return Summary_written(out, err);
}

// The long face's run. Returns kOk for a complete run (--help and
// --version included), kUsage for a usage error, and the failure's status
// otherwise; every message is told on err by then.
Status Long_run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                bool stderrIsTerminal) {
  const auto started = std::chrono::steady_clock::now();
  Current_run_stage() = RunStage{};
  LongOptions o;
  if (const std::optional<int> status = Parse_long_options(args, o, out, err)) {
    return *status == kUsageError ? Failed_status(StatusCode::kUsage) : Ok_status();
  }
  Current_run_stage().input = o.input;
  const std::string& prefix = o.outPrefix;
  // Settings are checked before any input is read; so is the output folder.
  if (!Prepare_output_folder(prefix, err)) return Failed_status(StatusCode::kWriteFailed);
  // The run's files appear together at its end, or not at all.
  OutputSet outputs(err);
  if (!outputs.lock(prefix)) return Failed_status(StatusCode::kWriteFailed);
  AnalysisInput in;
  if (!Read_lists(o, in, err)) return Failed_status(StatusCode::kBadInput);

  Reset_generators();
  Progress progress(err, stderrIsTerminal && !o.quiet);
  RunLog log(err, o.quiet);
  std::string commandLine = "quillmark";
  for (const std::string& arg : args) commandLine += " " + arg;
  log.line("# quillmark " + std::string(kProgramVersion));
  log.line("# command: " + commandLine);

  // The reader and the writers print their messages on standard error; they
  // never wait for a key.
  NullBuffer nothing;
  std::ostream discard(&nothing);
  std::istringstream noAnswers;
  Console io(noAnswers, discard, err);
  io.waits = false;
  const uint32_t threadCount = o.threads != 0 ? o.threads : Available_processors();
  if (!Read_analysis_input(o, threadCount, in, progress, io, err)) {
    return Failed_status(StatusCode::kBadInput);
  }

  log.line("# settings");
  for (const std::string& line : Settings_lines(o, threadCount)) log.line(line);
  LongObserver observer(progress, log, err);
  AnalysisResult analysis;
  const Status status = Analyse(o, threadCount, in, observer, analysis);
  if (!Is_ok(status)) return Tell_status(status, err);

  if (!Write_long_outputs(o, in, analysis, log, progress, io, err)) {
    return Failed_status(StatusCode::kWriteFailed);
  }
  progress.clear();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!Write_long_log(o, in, analysis, seconds, log, io) ||
      !outputs.commit(Long_output_names(prefix)) || !Write_summary_line(o, analysis, out, err)) {
    return Failed_status(StatusCode::kWriteFailed);
  }
  return Ok_status();
}

}  // namespace

// Memory that runs out anywhere in the run ends it here, with the step the
// progress last showed: the run's data are freed by then, and the files not
// finished are removed as their writers go.
int Run_long_options(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool stderrIsTerminal) try {
  return Long_exit_status(Long_run(args, out, err, stderrIsTerminal).code);
} catch (const std::bad_alloc&) {
  return Report_memory_exhausted(err);
}

}  // namespace qm
