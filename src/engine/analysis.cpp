#include "engine/analysis.h"
#include "base/counted.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <sstream>
#include <utility>

#include "base/format.h"
#include "base/stage_observer.h"
#include "infer/chromosome_phasing.h"
#include "infer/known_phase.h"
#include "io/maf_filter.h"
#include "io/minor_filter.h"
#include "model/chromosome_runs.h"
#include "engine/capture_panel.h"
#include "engine/fill_in_place.h"
#include "engine/planes_for_capture.h"
#include "engine/result_lines.h"
#include "engine/no_snp_message.h"
#include "engine/panel.h"
#include "engine/panel_matches.h"
#include "engine/partition_progress.h"
#include "engine/plink_founders.h"
#include "engine/plink_partition.h"
#include "engine/population_report.h"
#include "engine/sample_phasing.h"
#include "engine/search_summary.h"
#include "engine/stages.h"
#include "engine/whole_phasing_bound.h"

namespace qm {

namespace {

std::string Fixed(double value, int decimals) {
  return Format("%.*f", decimals, value);
}

// The threshold moved by delta in double precision, then held as a float.
float Adjusted(double x, double delta) { return static_cast<float>(x + delta); }

// The stage settings of the options, as the prompting face takes them from
// its command line (the same adjustments of the thresholds, made from the
// same double values) when every value is given and nothing is asked.
StageSettings Stage_settings_of(const AnalysisSettings& o, bool genotypeInput) {
  StageSettings s;
  s.inputName = o.input;
  s.genotypeFile = genotypeInput;
  s.blocks = o.blocks;
  s.order = o.phase;
  s.missing = o.missing;
  s.windowWidth = static_cast<int32_t>(o.window);
  // The pairwise tagger replaces the blocks' tags once they are cut: the
  // blocks are tagged by coverage first, as the default run tags them, and
  // greedily, which is quick and never runs into --search-limit.
  s.tags = o.tags == TagCriterion::kPairwise ? TagCriterion::kCoverage : o.tags;
  s.search = o.tags == TagCriterion::kPairwise ? TagSearch::kGreedy : o.search;
  s.commonThreshold = static_cast<float>(o.common + 0.00001);
  s.minorThreshold = static_cast<float>(o.maf + 0.00001);
  // PLINK keeps a SNP whose minor-allele frequency is the threshold itself.
  if (o.blocks == BlockDefinition::kPlink) s.minorThreshold = static_cast<float>(std::max(0.0, o.maf - 0.00001));
  s.meanLdThreshold = static_cast<float>(o.meanDprime - 0.00001);
  s.alpha = static_cast<float>(o.alpha);
  s.tagThreshold = static_cast<float>(o.tagThreshold);
  // Mean |D'| given: the partition keeps it, and Alpha reports it.
  if (s.blocks == BlockDefinition::kMeanDprime) s.alpha = static_cast<float>(o.meanDprime);
  // The reductions by 1e-15 let a share or score equal to the threshold pass
  // after rounding; they change only values very close to 0.
  if (s.blocks == BlockDefinition::kCoverage || s.tags == TagCriterion::kRSquare) {
    s.alpha = Adjusted(s.alpha, -1e-15);
  }
  s.tagThreshold = Adjusted(s.tagThreshold, -1e-15);
  return s;
}

// Records of the kept SNPs with a name for every one of them.
SnpRecords Named_kept(const KeptSnps& kept, const std::vector<uint32_t>& recordNumbers) {
  SnpRecords named = kept.records;
  for (size_t j = 0; j < named.size(); ++j) {
    const uint32_t input = kept.inputNumbers[j];
    const uint32_t record = recordNumbers.empty() ? input : recordNumbers[input - 1];
    named[j].name = Record_name(named[j].name, record);
  }
  return named;
}

// What the stages hand on to each other and nobody reads after them.
struct AnalysisWork {
  StageObserver* io = nullptr;                   // what the stages tell: their messages only
  uint32_t samplesRead = 0;                      // samples as read, before the screen
  uint32_t rowCount = 0;                         // rows kept by the screen
  uint32_t mappedCount = 0;                      // SNPs the genetic map placed (--map)
  AlleleMatrix working;                          // the matrix the blocks are cut in, before the filter
  int32_t missingCount = 0;                      // missing or unknown-phase alleles of it
  bool missingLeft = false;                      // some are left after the fill-in
  std::vector<std::array<uint32_t, 4>> calledCounts;  // called alleles of every input SNP
  std::vector<int32_t> rowPopulation;            // the population of every row (--populations)
  PopulationCounts populationCounts;             // called alleles of each population
  std::vector<uint8_t> founderRows;              // rows PLINK's rule counts (--blocks plink)
  MafRule mafRule;                               // the filter's rule
  PartitionParams params;                        // the partition's and the searches' parameters
  SearchTally searchTally;                       // the exact searches, counted
  PanelChoice choice;                            // the listed SNPs as kept columns
  Status status;                                 // how the partition ended (its failures without a message)
};

// Leaves out the rows missing at most SNPs and tells apart the samples of
// known phase. Returns kBadInput with its message when nothing is left to
// analyse.
Status Screen_input(const AnalysisSettings& o, LongInput& input, AnalysisObserver& observer,
                    AnalysisWork& w, AnalysisResult& r) {
  if (input.snps.empty() && input.haplotypes.snpCount() == 0 &&
      input.genotypes.alleles.snpCount() == 0 && !Holds_monomorphic_snp(input.skipped)) {
    observer.pause();
    return Failed_status(StatusCode::kBadInput,
                         o.input + ": " + No_snp_message(input.recordsRead, input.skipped));
  }
  if ((input.phased ? input.haplotypes.haplotypeCount()
                    : input.genotypes.alleles.haplotypeCount()) == 0) {
    observer.pause();
    return Failed_status(StatusCode::kBadInput, o.input + ": no sample to analyse");
  }
  // Rows missing at most SNPs are left out before anything counts them, and
  // the samples of known phase in a genotype input are told apart.
  w.samplesRead = static_cast<uint32_t>(input.sampleIds.size());
  r.route = Screen_samples(input.phased ? input.haplotypes : input.genotypes.alleles,
                           input.sampleIds, input.samplePhased, input.phased, o.maxMissing);
  if (r.route.allKnown) {
    input.phased = true;
    input.haplotypes = std::move(input.genotypes.alleles);
  } else if (!input.phased) {
    input.genotypes.identifiers = input.sampleIds;
  }
  w.rowCount = input.phased ? input.haplotypes.haplotypeCount()
                            : input.genotypes.alleles.haplotypeCount();
  if (w.rowCount == 0) {
    observer.pause();
    return Failed_status(StatusCode::kBadInput,
                         o.input + ": no sample to analyse: every one is missing at more than " +
                             Format("%g", o.maxMissing * 100) + "% of the SNPs (--max-missing)");
  }
  return Ok_status();
}

// The log's # input section: what the reader and the screen did.
void Log_input_counts(const AnalysisSettings& o, const AnalysisInput& in, const AnalysisWork& w,
                      const AnalysisResult& r, AnalysisObserver& observer) {
  const LongInput& input = in.read;
  const SampleRoute& route = r.route;
  observer.line("# input " + o.input);
  for (const std::string& warning : input.warnings) observer.warn(warning);
  if (!input.unknownSamples.empty()) {
    std::string names;
    for (const std::string& name : input.unknownSamples) names += " " + name;
    observer.warn(Counted(input.unknownSamples.size(), "sample", "samples") + " of " +
                  o.samplesFile + (input.unknownSamples.size() == 1 ? " is" : " are") +
                  " not in the input:" + names);
  }
  if (!input.reorderedList.empty()) {
    observer.line("  records put in position order: " + input.reorderedList + " was not sorted");
  }
  std::array<uint32_t, kSkipReasonCount> skippedByReason{};
  for (const SkippedRecord& record : input.skipped) {
    skippedByReason[static_cast<size_t>(record.reason)] += 1;
  }
  for (size_t reason = 0; reason < kSkipReasonCount; ++reason) {
    if (skippedByReason[reason] == 0) continue;
    observer.line("  records skipped (" +
                  std::string(Skip_reason_name(static_cast<SkipReason>(reason))) +
                  "): " + std::to_string(skippedByReason[reason]));
  }
  if (input.haploidCalls != 0) {
    observer.line("  haploid calls kept as one haplotype: " + std::to_string(input.haploidCalls));
  }
  if (input.halfMissingCalls != 0) {
    observer.line("  half-missing calls set missing: " + std::to_string(input.halfMissingCalls));
  }
  if (input.otherPloidyCalls != 0) {
    observer.line("  calls of other ploidy set missing: " + std::to_string(input.otherPloidyCalls));
  }
  if (input.badAlleleCalls != 0) {
    observer.line("  calls of an allele the record lacks set missing: " +
                  std::to_string(input.badAlleleCalls));
  }
  for (const std::string& note : in.populationNotes) observer.line("  " + note);
  for (const std::string& warning : in.populationWarnings) observer.warn(warning);
  const std::string screenWarning = Screen_warning(route.screen, w.samplesRead, o.maxMissing);
  if (!screenWarning.empty()) observer.warn(screenWarning);
  if (route.knownRoute) {
    observer.warn(Known_route_text(route, o.phase == PhaseOrder::kBlocksFirst,
                                   o.phaseMethod == PhaseMethod::kLigate ? "ligate"
                                   : o.phaseMethod == PhaseMethod::kHmm  ? "hmm"
                                                                         : "whole"));
  }
  observer.line(std::string("  data: ") +
                (route.knownRoute ? "phased and unphased samples (the haplotype route, once the "
                                    "unphased ones are phased)"
                 : route.allKnown ? "phased haplotypes (the haplotype route; every sample's phase "
                                    "is known)"
                 : input.phased   ? "phased haplotypes (the haplotype route)"
                                  : "unphased genotypes (the genotype route)"));
}

// The called alleles the filter counts, the rows' populations and PLINK's
// founders, counted before a phasing or the fill-in makes up any allele.
// Returns kBadInput when the founders can not be told (told on
// observer.errors()).
Status Count_called(const AnalysisSettings& o, const AnalysisInput& in, AnalysisObserver& observer,
                    AnalysisWork& w, AnalysisResult& r) {
  const LongInput& input = in.read;
  w.calledCounts = Column_code_counts(input.phased ? input.haplotypes : input.genotypes.alleles,
                                      r.threadCount);
  Count_unphased_as_called(w.calledCounts);
  if (!in.populations.names.empty()) {
    w.rowPopulation = Row_populations(in.populations, r.route.screen.rowSample, input.sampleIds,
                                      w.rowCount);
    w.populationCounts =
        Population_called_counts(input.phased ? input.haplotypes : input.genotypes.alleles,
                                 w.rowPopulation, in.populations.names.size(), r.threadCount);
  }
  // PLINK's rule counts founders only, in the filter and in its pair tables.
  if (!Plink_founder_rows(o, input.sampleIds,
                          input.phased ? 0 : input.genotypes.alleles.haplotypeCount(),
                          w.founderRows, observer.errors())) {
    observer.pause();
    return Failed_status(StatusCode::kBadInput);
  }
  if (!w.founderRows.empty()) {
    w.calledCounts = Founder_called_counts(input.genotypes.alleles, w.founderRows, r.threadCount);
    observer.line("  --blocks plink counts founders only: " +
                  std::to_string(std::count(w.founderRows.begin(), w.founderRows.end(), 1) / 2) +
                  " of " + Counted(w.founderRows.size() / 2, "sample", "samples"));
  }
  return Ok_status();
}

// Phases the genotypes over the whole sample (against the samples of known
// phase when there are some) and makes the haplotypes the working matrix.
// Returns kBadInput, or kOutOfMemory, when the genotypes could not be phased.
Status Phase_whole_sample(const AnalysisSettings& o, LongInput& input, AnalysisObserver& observer,
                          AnalysisWork& w, AnalysisResult& r) {
  PhasingResult& phasing = r.phasing;
  const SampleRoute& route = r.route;
  observer.step("phasing " + Counted(w.rowCount / 2, "sample", "samples"));
  const PhaseStretch copying = Stretch_phaser(o.phaseMethod, r.morgans, r.threadCount);
  const PhaseStretch knownCopying =
      Known_stretch_phaser(r.morgans, r.threadCount, route.screen.rowSample, route.known);
  const PhaseStretch phaseStretch = [&](const AlleleMatrix& genotypes, PhasingResult& part) {
    if (route.knownRoute && o.phaseMethod == PhaseMethod::kHmm) return knownCopying(genotypes, part);
    if (route.knownRoute) {
      return Phase_with_known(genotypes, route.screen.rowSample, route.known,
                              o.phaseMethod != PhaseMethod::kWhole ? KnownPhaseMethod::kLigation
                                                                   : KnownPhaseMethod::kWhole,
                              part);
    }
    return copying(genotypes, part);
  };
  const Status status =
      Phase_each_chromosome(input.genotypes.alleles, Chromosome_runs(input.snps),
                            kFrequencyFloor, phaseStretch, phasing);
  if (!Is_ok(status)) {
    observer.pause();
    const bool memory = status.code == StatusCode::kOutOfMemory;
    return Failed_status(memory ? StatusCode::kOutOfMemory : StatusCode::kBadInput,
                         o.input + ": the genotypes could not be phased" +
                             (memory ? " (memory ran out)" : ""));
  }
  r.wholePhased = true;
  if (o.phaseMethod == PhaseMethod::kHmm) {
    observer.line(Copying_log_line(w.mappedCount, o.mapFile));
  } else if (o.phaseMethod != PhaseMethod::kWhole) {
    observer.line("  phasing: partition-ligation, " + std::to_string(phasing.segmentCount) +
                  " segments of about " + std::to_string(phasing.segmentLength) + " SNPs, " +
                  std::to_string(phasing.levelCount) + " levels of joins");
  } else {
    observer.line("  phasing: one EM pass over all " + std::to_string(phasing.segmentLength) +
                  " SNPs" + Polish_log_words(phasing.segmentLength));
    // Past about 40 SNPs one pass loses the phase much faster than the
    // ligation: on the first N SNPs of the bundled CEU genotypes (scored
    // against ceph.hap.txt) their switch errors were 1.3 and 0.8 % at 20
    // SNPs, 2.4 and 1.3 % at 40, 4.1 and 1.4 % at 80, 12.8 and 1.9 % at 160.
    if (phasing.segmentLength > 40) {
      observer.warn("one EM pass over " + std::to_string(phasing.segmentLength) +
                    " SNPs loses the phase over long ranges; --phase-method ligate holds it");
    }
  }
  observer.line("  haplotypes listed in " + o.outPrefix + ".hap (frequency >= " +
                Fixed(kFrequencyFloor, 3) + "): " + std::to_string(phasing.frequencies.size()) +
                ", rarer ones dropped: " + std::to_string(phasing.droppedCount));
  // Nothing reads the genotypes after a whole-sample phasing; its
  // haplotypes are kept apart from the working matrix only for
  // --write-phased, which writes them as phased.
  input.genotypes.alleles = AlleleMatrix();
  if (o.writePhased) {
    w.working = phasing.haplotypes;
  } else {
    w.working = std::move(phasing.haplotypes);
  }
  w.missingCount = static_cast<int32_t>(Count_missing(w.working));
  return Ok_status();
}

// The matrix the blocks are cut in: haplotypes as read, genotype pairs
// phased block by block, or haplotypes of a whole-sample phasing. Returns
// the phasing's status.
Status Make_working_matrix(const AnalysisSettings& o, LongInput& input, AnalysisObserver& observer,
                           AnalysisWork& w, AnalysisResult& r) {
  if (input.phased) {
    w.working = std::move(input.haplotypes);
    w.missingCount = static_cast<int32_t>(Count_missing(w.working));
  } else if (r.genotypeRows) {
    observer.line("  phasing: within each block once it is fixed (--phase blocks-first)");
    // The genotypes become the working matrix; only --write-phased reads them
    // again at the end (a phasing of the whole sample), so only then are they
    // kept beside it.
    if (o.writePhased) {
      w.working = input.genotypes.alleles;
    } else {
      w.working = std::move(input.genotypes.alleles);
    }
  } else {
    const Status phased = Phase_whole_sample(o, input, observer, w, r);
    if (!Is_ok(phased)) return phased;
  }
  r.inputSnpCount = w.working.snpCount();
  r.weights = RowWeights(w.working.haplotypeCount(), 1.0f);
  return Ok_status();
}

// Fills the missing alleles of the haplotypes. Returns kBadInput when the
// fill-in failed (told on observer.errors()).
Status Fill_stage(const AnalysisSettings& o, AnalysisObserver& observer, AnalysisWork& w,
                  AnalysisResult& r) {
  bool filled = false;
  if (w.missingCount != 0) {
    observer.step("filling " + std::to_string(w.missingCount) + " missing alleles");
    observer.line("  missing or unknown-phase alleles: " + std::to_string(w.missingCount));
    FillParams fill = Fill_params(r.settings);
    fill.completionFile = o.outPrefix + ".ind";
    fill.threadCount = r.threadCount;
    // A window wider than the input would be refused by the fill-in; the long
    // face narrows it to the SNPs there are and says so.
    if (fill.method == MissingMethod::kWindow && fill.windowWidth > static_cast<int64_t>(r.inputSnpCount)) {
      observer.line("  --window " + std::to_string(fill.windowWidth) + " is wider than the " +
                    Counted(r.inputSnpCount, "SNP", "SNPs") + " read: the fill-in uses " +
                    std::to_string(r.inputSnpCount));
      fill.windowWidth = static_cast<int32_t>(r.inputSnpCount);
    }
    if (!Fill_missing_in_place(w.working, fill, o.input, filled, *w.io)) {
      return Failed_status(StatusCode::kBadInput);
    }
  }
  w.missingLeft = w.missingCount != 0 && !filled;
  return Ok_status();
}

// Keeps the SNPs whose minor-allele frequency passes --maf (in some
// population, with --populations) and names them.
void Filter_stage(const AnalysisSettings& o, const AnalysisInput& in, AnalysisObserver& observer,
                  AnalysisWork& w, AnalysisResult& r) {
  const LongInput& input = in.read;
  observer.step("filtering " + Counted(r.inputSnpCount, "SNP", "SNPs"));
  // PLINK keeps a SNP whose minor-allele frequency is the threshold itself.
  w.mafRule = MafRule{o.maf, o.blocks == BlockDefinition::kPlink};
  r.minorFrequencies = Minor_frequencies(w.calledCounts);
  // The exact frequency against --maf as given (s.minorThreshold, with
  // the prompting face's adjustment, is the report's figure only); the
  // populations are judged by the same rule.
  r.kept = Filter_maf(w.calledCounts, w.mafRule, input.snps);
  w.calledCounts = {};
  if (!in.populations.names.empty()) {
    const uint32_t pooledKept = r.kept.count();
    Keep_common_anywhere(w.populationCounts, w.mafRule, input.snps, r.kept);
    observer.line("  --populations: SNPs kept as common in some population though not in all "
                  "samples together: " + std::to_string(r.kept.count() - pooledKept));
  }
  observer.line(Maf_drop_line(o.maf, r.inputSnpCount, r.kept.count()));
  r.run.haplotypeCount = w.working.haplotypeCount();
  r.run.inputSnpCount = r.inputSnpCount;
  r.run.missingCount = w.missingCount;
  r.keptNamed = Named_kept(r.kept, input.recordNumbers);
}

// Finds the listed SNPs among the kept ones. Returns kBadInput with its
// message when a list has no name kept or a SNP is both required and
// excluded.
Status Match_lists(const AnalysisSettings& o, const AnalysisInput& in, AnalysisObserver& observer,
                   AnalysisWork& w, AnalysisResult& r) {
  PanelChoice& choice = w.choice;
  choice.evaluate = !o.evaluatePanel.empty();
  std::string failure;
  // A list of which no name is kept ends the run; one kept in part warns.
  const auto match = [&](const std::vector<std::string>& names, const std::string& option,
                         const std::string& file, std::vector<uint32_t>& columns) {
    if (file.empty()) return true;
    ListedColumns listed = Listed_columns(names, r.keptNamed);
    const MatchVerdict verdict = Judge_list_match(
        option, file, names.size(), listed.absent, r.kept.count(),
        Count_named(listed.absent, in.read.snps, in.read.recordNumbers), o.maf);
    if (verdict.fails) {
      observer.pause();
      failure = verdict.message;
      return false;
    }
    columns = std::move(listed.columns);
    observer.line("  " + option + ": " + Counted(names.size(), "SNP", "SNPs") + " listed in " + file +
                  ", " + std::to_string(columns.size()) + " of them kept");
    if (!listed.absent.empty()) {
      std::string absent;
      for (const std::string& name : listed.absent) absent += " " + name;
      observer.line("  " + option + ": not among the kept SNPs:" + absent);
    }
    if (!verdict.message.empty()) observer.warn(verdict.message);
    return true;
  };
  if (!match(in.includeNames, "--include-tags", o.includeTags, choice.forcedColumns) ||
      !match(in.excludeNames, "--exclude-tags", o.excludeTags, choice.barredColumns) ||
      !match(in.panelNames, "--evaluate", o.evaluatePanel, choice.panelColumns)) {
    return Failed_status(StatusCode::kBadInput, failure);
  }
  std::vector<uint32_t> both;
  std::set_intersection(choice.forcedColumns.begin(), choice.forcedColumns.end(),
                        choice.barredColumns.begin(), choice.barredColumns.end(),
                        std::back_inserter(both));
  if (!both.empty()) {
    observer.pause();
    return Failed_status(StatusCode::kBadInput, r.keptNamed[both.front() - 1].name +
                                                    " is listed both in " + o.includeTags +
                                                    " and in " + o.excludeTags);
  }
  return Ok_status();
}

// Cuts the kept SNPs into blocks (taken from --blocks-from, by PLINK's rule,
// in one population's samples or in all) and tags them. Returns kBadInput
// or kNoPartition when a stage that tells its own message failed; a
// partition that found none is left in w.status.
Status Partition_stage(const AnalysisSettings& o, const AnalysisInput& in, AnalysisObserver& observer,
                       AnalysisWork& w, AnalysisResult& r) {
  const PopulationList& populations = in.populations;
  PartitionParams& params = w.params;
  // With --populations the joint search tags the blocks: the partition
  // only cuts them (blocks of coverage are found by their tags).
  const TagCriterion criterion = params.tags.criterion;
  if (!populations.names.empty() && o.blocks != BlockDefinition::kCoverage) {
    params.tags.criterion = TagCriterion::kNone;
  }
  if (!o.blocksFrom.empty()) {
    GivenBlocks given;
    if (!Read_given_blocks(o.blocksFrom, r.keptNamed, given, observer.errors())) {
      return Failed_status(StatusCode::kBadInput);
    }
    const MatchVerdict verdict = Judge_block_match(o.blocksFrom, given, r.keptNamed);
    if (verdict.fails) {
      observer.pause();
      return Failed_status(StatusCode::kBadInput, verdict.message);
    }
    observer.line("  blocks taken from " + o.blocksFrom + ": " + std::to_string(given.read) +
                  " in the table, " + std::to_string(given.ranges.size()) + " placed, " +
                  std::to_string(given.skipped) + " skipped");
    for (const std::string& note : given.notes) observer.line("  " + note);
    if (!verdict.message.empty()) observer.warn(verdict.message);
    w.status = Tag_given_blocks(r.keptMatrix, r.weights, params, r.kept, given.ranges, *w.io,
                                r.run);
  } else if (o.blocks == BlockDefinition::kPlink) {
    // Rows 2i and 2i + 1 stay sample i's through a whole-sample phasing, so
    // unphased input is always read as genotypes, as PLINK reads it.
    w.status = Partition_plink_and_tag(r.keptMatrix, r.weights, params, r.kept,
                                       !in.read.phased || o.forgetPhase, o.maxBlockKb, *w.io,
                                       r.run, w.founderRows);
    if (w.status.code == StatusCode::kNoPartition) {
      observer.pause();
      return Failed_status(StatusCode::kNoPartition);
    }
  } else if (!populations.names.empty() && o.blocksIn != "pooled") {
    const uint32_t cutIn = static_cast<uint32_t>(
        std::find(populations.names.begin(), populations.names.end(), o.blocksIn) -
        populations.names.begin());
    observer.line("  blocks cut on the samples of population " + o.blocksIn + " (--blocks-in)");
    w.status = Partition_in_population(r.keptMatrix, r.weights, w.rowPopulation,
                                       populations.names, cutIn, r.keptNamed, w.populationCounts,
                                       w.mafRule, params, r.kept, *w.io, r.run);
    if (w.status.code == StatusCode::kNoPartition) {
      observer.pause();
      return Failed_status(StatusCode::kNoPartition);
    }
  } else {
    w.status = Partition_and_tag(r.keptMatrix, r.weights, params, r.kept, *w.io, r.run);
  }
  params.tags.criterion = criterion;
  return Ok_status();
}

// The panel over the blocks (required, excluded or evaluated SNPs; joint
// over the populations), the pairwise tagger and the capture of the tags.
void Tag_stage(const AnalysisSettings& o, const AnalysisInput& in, AnalysisObserver& observer,
               AnalysisWork& w, AnalysisResult& r) {
  const PopulationList& populations = in.populations;
  const PanelChoice& choice = w.choice;
  std::vector<std::string> panelNotes;
  const bool pairwise = o.tags == TagCriterion::kPairwise;
  CapturePlaneStore capturePlanes;
  const CaptureData captureData{&r.keptMatrix,       &r.weights,      r.keptNamed,
                                r.genotypeRows,      r.threadCount,   r.kept.inputNumbers,
                                r.minorFrequencies,  &capturePlanes};
  // Where nothing reads the matrix after its planes, they are made in its
  // place rather than beside it.
  const PanelChoice& panelChoice = pairwise && !choice.evaluate ? PanelChoice{} : choice;
  const bool traded = Matrix_only_feeds_capture(o, !populations.names.empty(), panelChoice);
  const bool capture = w.params.tags.criterion == TagCriterion::kCapture;
  const bool genotypePlanes = r.genotypeRows || w.params.blocks.genotypeMode;
  if (traded) {
    Trade_matrix_for_planes(r.keptMatrix, genotypePlanes, r.threadCount, capturePlanes);
  } else if (capture && populations.names.empty()) {
    // The criterion's planes serve the report too.
    Make_planes_beside(r.keptMatrix, genotypePlanes, r.threadCount, capturePlanes);
  }
  // The pairwise tagger takes the required and excluded SNPs itself.
  if (!populations.names.empty()) {
    observer.step("tags in " + Counted(populations.names.size(), "population", "populations"));
    r.populationViews = Make_population_views(r.keptMatrix, w.rowPopulation, populations.names,
                                              r.keptNamed, w.populationCounts,
                                              r.kept.inputNumbers, w.mafRule,
                                              o.tags == TagCriterion::kCapture, r.threadCount);
    r.populationPanel = Apply_population_panel(r.populationViews, w.params, choice, o.captureKb,
                                               r.run, r.marks, panelNotes);
  } else if (capture) {
    Apply_capture_panel(*capturePlanes.planes,
                        w.params.blocks.genotypeMode ? capturePlanes.genotypes.get() : nullptr,
                        w.params, panelChoice, r.run, r.marks, panelNotes);
  } else {
    Apply_panel(r.keptMatrix, r.weights, w.params, panelChoice, r.run, r.marks, panelNotes);
  }
  if (pairwise) {
    observer.step("pairwise tags over " + Counted(r.kept.count(), "SNP", "SNPs"));
    Apply_pairwise_tags(captureData, o, choice, r.run, r.marks, panelNotes);
  }
  for (const std::string& note : panelNotes) observer.line("  " + note);
  if (choice.evaluate) {
    for (const std::string& line : Panel_score_lines(r.run, r.marks, o.evaluatePanel)) {
      observer.line(line);
    }
  }
  observer.step("capture of " + Counted(r.kept.count(), "SNP", "SNPs"));
  r.capture = Report_capture(captureData, r.run, o);
  for (const std::string& line : r.capture.logLines) observer.line(line);
  if (!populations.names.empty()) {
    r.populationCapture =
        Population_snp_capture(r.populationViews, r.run, r.genotypeRows, r.threadCount, o);
    for (const std::string& line : Population_log_lines(r.populationViews, r.populationPanel,
                                                        r.populationCapture, r.run, o)) {
      observer.line(line);
    }
  }
}

// Blocks and tags over the kept SNPs: the partition's parameters, the
// lists, the partition, the tags and the searches' summary. Returns the
// status of the stage that failed, kOk otherwise.
Status Blocks_and_tags(const AnalysisSettings& o, const AnalysisInput& in, AnalysisObserver& observer,
                       AnalysisWork& w, AnalysisResult& r) {
  // Compacted where it lies: a copy would hold two matrices at once.
  w.working.keepColumnsInPlace(r.kept.inputNumbers);
  r.keptMatrix = std::move(w.working);
  w.working = AlleleMatrix();
  if (r.genotypeRows && (o.plot || o.ldTable || o.html)) {
    r.genotypePlanes = Make_genotype_planes(r.keptMatrix, r.threadCount);
  }
  observer.step("blocks and tags over " + Counted(r.kept.count(), "SNP", "SNPs"));
  PartitionParams& params = w.params;
  params = Partition_params(r.settings, w.missingLeft);
  params.blocks.maxSpanKb = o.maxBlockKb;
  params.blocks.maxSpanSnps = o.maxBlockSnps;
  params.threadCount = r.threadCount;
  params.tags.nodeLimit = o.searchLimit;
  params.tags.captureKb = o.captureKb;
  params.tags.tally = &w.searchTally;
  params.observe = [&observer](const PartitionStep& step) {
    observer.update([&step] { return Partition_step_text(step); });
  };
  bool positionsKnown = true;
  for (const SnpRecord& record : r.kept.records) {
    positionsKnown = positionsKnown && record.position > 0;
  }
  if (o.maxBlockKb != 0 && !positionsKnown) {
    observer.line("  the input gives no position for some SNPs: --max-block-kb is not applied "
                  "(--max-block-snps limits blocks by SNP count)");
  }
  if (Status matched = Match_lists(o, in, observer, w, r); !Is_ok(matched)) return matched;
  // When every kept SNP has its name, the named records are the kept records
  // themselves: the partition (which reads neither the given blocks' nor the
  // populations' names here) takes the one copy and hands it back.
  const bool shareRecords =
      in.populations.names.empty() && o.blocksFrom.empty() &&
      std::all_of(r.kept.records.begin(), r.kept.records.end(),
                  [](const SnpRecord& record) { return !record.name.empty(); });
  if (shareRecords) r.kept.records = std::move(r.keptNamed);
  const Status cut = Partition_stage(o, in, observer, w, r);
  if (shareRecords) r.keptNamed = std::move(r.kept.records);
  if (!Is_ok(cut)) return cut;
  // Past the partition only the populations' views read the kept records:
  // the result holds the same records (r.run.snps), and one copy is enough.
  if (in.populations.names.empty()) SnpRecords().swap(r.kept.records);
  if (Is_ok(w.status) && o.tags == TagCriterion::kNone) {
    observer.line("  tags: none chosen (--tags none: blocks only, no tag search)");
  }
  if (Is_ok(w.status) && o.tags != TagCriterion::kNone) {
    Tag_stage(o, in, observer, w, r);
  }
  r.run.inputSnpCount = r.inputSnpCount;
  r.run.missingCount = w.missingCount;
  if (w.status.code == StatusCode::kOutOfMemory) {
    observer.pause();
    return Failed_status(StatusCode::kOutOfMemory,
                         o.input + ": the pairwise LD of the genotypes could not be estimated "
                                   "(memory ran out)");
  }
  if (w.status.code == StatusCode::kNoPartition) {
    observer.pause();
    return Failed_status(StatusCode::kNoPartition,
                         o.input + ": no partition of the SNPs into blocks exists with these "
                                   "settings (every stretch fails the coverage test); try a "
                                   "lower --alpha");
  }
  const SearchSummary searches = Summarize_searches(w.searchTally, r.run, r.keptNamed,
                                                    o.searchLimit, o.search == TagSearch::kExact);
  if (!searches.logLines.empty()) observer.line("# tag search");
  for (const std::string& line : searches.logLines) observer.line(line);
  if (!searches.warning.empty()) {
    observer.pause();
    observer.warn(searches.warning);
  }
  return Ok_status();
}

}  // namespace

Status Analyse(const AnalysisSettings& o, uint32_t threadCount, AnalysisInput& in,
               AnalysisObserver& observer, AnalysisResult& r) {
  // The stages' transcript is kept by nobody, and their messages go to the
  // observer's error stream; they never wait for a key.
  MessageObserver stages(observer.errors());
  AnalysisWork w;
  w.io = &stages;
  r.threadCount = threadCount;
  LongInput& input = in.read;
  if (Status screened = Screen_input(o, input, observer, w, r); !Is_ok(screened)) return screened;
  r.settings = Stage_settings_of(o, !input.phased);
  // Samples of known phase keep it: the others are phased against them over
  // the whole region before the blocks are cut.
  if (r.route.knownRoute) r.settings.order = PhaseOrder::kWholeFirst;
  Log_input_counts(o, in, w, r, observer);
  // The genetic positions of the haplotype copying, the map read before any
  // work is done.
  if (o.phaseMethod == PhaseMethod::kHmm && !input.phased &&
      !Copying_positions(o, input.snps, r.morgans, w.mappedCount, observer.errors())) {
    observer.pause();
    return Failed_status(StatusCode::kBadInput);
  }

  r.genotypeRows = !input.phased && Read_params(r.settings).genotypeRows;
  if (!input.phased && o.phaseMethod == PhaseMethod::kWhole && (!r.genotypeRows || o.writePhased) &&
      !Check_whole_phasing_size(o.input, input.genotypes.alleles.snpCount(),
                                input.genotypes.alleles.haplotypeCount() / 2, observer.errors())) {
    observer.pause();
    return Failed_status(StatusCode::kBadInput);
  }
  if (Status counted = Count_called(o, in, observer, w, r); !Is_ok(counted)) return counted;
  if (Status made = Make_working_matrix(o, input, observer, w, r); !Is_ok(made)) return made;
  if (Status filled = Fill_stage(o, observer, w, r); !Is_ok(filled)) return filled;
  Filter_stage(o, in, observer, w, r);
  if (r.kept.count() == 0) {
    observer.warn("no SNP has a minor-allele frequency above " + Fixed(o.maf, 4) +
                  " (--maf): the tables are empty");
    return Ok_status();
  }
  return Blocks_and_tags(o, in, observer, w, r);
}

}  // namespace qm
