// One analysis of the long face, behind one call: the input as read and the
// typed options in, every result the writers take out, and what the run
// says on the way told to an observer. No console, no prompt: the stages
// that still print a transcript print it on a stream nobody reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/status.h"
#include "capture/genotype_two_locus.h"
#include "infer/ligation_phasing.h"
#include "io/population_file.h"
#include "io/result_tables.h"
#include "model/allele_matrix.h"
#include "model/kept_snps.h"
#include "model/run_result.h"
#include "model/snp_record.h"
#include "model/weights.h"
#include "engine/capture_report.h"
#include "engine/long_input.h"
#include "engine/analysis_settings.h"
#include "engine/population_panel.h"
#include "engine/sample_screen.h"
#include "engine/stage_settings.h"
#include "tags/population_scores.h"

namespace qm {

// What the analysis reads: the input as its reader returned it, and the
// lists the options name, read before the input.
struct AnalysisInput {
  LongInput read;                         // the samples, SNPs and alleles, whatever the format
  std::vector<std::string> includeNames;  // --include-tags: names listed; empty = none
  std::vector<std::string> excludeNames;  // --exclude-tags: names listed; empty = none
  std::vector<std::string> panelNames;    // --evaluate: names listed; empty = a search
  PopulationList populations;             // --populations: the samples' populations; empty = one
  std::vector<std::string> populationNotes;     // what keeping the listed samples did, for the log
  std::vector<std::string> populationWarnings;  // what keeping the listed samples warns of
};

// Told what the analysis does while it runs.
class AnalysisObserver {
 public:
  virtual ~AnalysisObserver() = default;
  // A new step begins, e.g. "filtering 120 SNPs".
  virtual void step(const std::string& text) = 0;
  // How far the step has come: text() is called only when a line is due.
  virtual void update(const std::function<std::string()>& text) = 0;
  // The progress line is put away before a message is told.
  virtual void pause() = 0;
  // A line of the run's log.
  virtual void line(const std::string& text) = 0;
  // A warning: a result is not what the user may think.
  virtual void warn(const std::string& text) = 0;
  // Where the stages not yet returning their messages tell their failures.
  virtual std::ostream& errors() = 0;
};

// Everything an analysis finds, as the writers take it.
struct AnalysisResult {
  uint32_t threadCount = 1;           // threads the run may use
  StageSettings settings;             // the stages' settings, as the report gives them
  SampleRoute route;                  // the rows kept and the samples of known phase
  bool genotypeRows = false;          // the blocks were cut in genotype rows (phased block by block)
  PhasingResult phasing;              // the whole-sample phasing, when one was made
  bool wholePhased = false;           // the genotypes were phased over the whole sample first
  std::vector<double> morgans;        // genetic position of every input SNP, for the haplotype copying; empty without it
  uint32_t inputSnpCount = 0;         // SNPs of the working matrix before the filter
  KeptSnps kept;                      // the SNPs that passed the filter
  SnpRecords keptNamed;               // their records, every one named
  std::vector<float> minorFrequencies;  // minor-allele frequency of every input SNP
  AlleleMatrix keptMatrix;            // the working matrix over the kept SNPs
  RowWeights weights;                 // one weight per row of it
  GenotypePlanes genotypePlanes;      // the genotypes as read, for the pair measures (genotype rows only)
  RunResult run;                      // the blocks and their tags
  std::vector<BlockMark> marks;       // what the panel did to each block
  RunCapture capture;                 // the capture of the tags, SNP by SNP
  std::vector<PopulationView> populationViews;  // one view per population (--populations)
  PopulationPanel populationPanel;    // the joint panel over the populations
  std::vector<std::vector<SnpCapture>> populationCapture;  // each population's capture
};

// Runs the analysis the options ask for over the input: sample screen,
// phasing, fill-in, filter, partition, tags, panel and capture. Returns
// kOk with the result filled (also when no SNP passed the filter: the
// result then has no blocks); otherwise the status of the stage that
// failed, with its message (empty when the stage told it on
// observer.errors()). The input's matrices are moved into the result.
Status Analyse(const AnalysisSettings& o, uint32_t threadCount, AnalysisInput& input,
               AnalysisObserver& observer, AnalysisResult& result);

}  // namespace qm
