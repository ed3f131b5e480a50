// The settings of one analysis: its input and selection, the block
// definition, the tag criterion and search, the thresholds, the phasing and
// the fill-in, the panel lists and populations, and the outputs asked for,
// typed as enums, plain numbers and names.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sample_screen.h"
#include "model/analysis_choices.h"
#include "picture/ld_plot.h"

namespace qm {

// Nodes an exact tag search may make before the greedy search finishes its
// block: well above the most that any search of the bundled data and of the
// benchmark inputs makes (6,756, bench/search_nodes.sh), so that those stay
// exact, and few enough that a block of 10,000 haplotypes ends within about
// 4 seconds under r square (about 37 microseconds a node there).
inline constexpr uint64_t kDefaultSearchLimit = 100000;

// What the analysis itself takes of the long face's options: the input and
// its selection, the choices and thresholds of the stages, the panel lists
// and populations.
struct EngineSettings {
  InputFormat format = InputFormat::kNone;              // which input option was given
  std::string input;                                    // the file or prefix named by it
  BlockDefinition blocks = BlockDefinition::kGabriel;   // --blocks
  TagCriterion tags = TagCriterion::kCapture;           // --tags
  TagSearch search = TagSearch::kExact;                 // --search
  uint64_t searchLimit = kDefaultSearchLimit;           // --search-limit: nodes of an exact search before greedy finishes it; 0 = no limit
  double tagThreshold = 0.8;                            // --tag-threshold, in (0, 1]
  double maf = 0.05;                                    // --maf, in [0, 0.5]: SNPs at or below are dropped
  double common = 0.05;                                 // --common, in [0, 1): common-haplotype threshold
  double alpha = 0.8;                                   // --alpha, in (0, 1]: share of common haplotypes a coverage block needs
  double meanDprime = 0.8;                              // --mean-dprime, in (0, 1]: mean |D'| a mean-|D'| block needs
  PhaseOrder phase = PhaseOrder::kBlocksFirst;          // --phase: for genotypes, blocks before or after phasing
  MissingMethod missing = MissingMethod::kWindow;       // --missing: how missing alleles of haplotypes are filled
  uint32_t window = 10;                                 // --window, at least 1: SNPs each side for the window fill-in
  double maxMissing = kDefaultMaxMissing;               // --max-missing, in [0, 1]: rows missing at a larger share of the SNPs are left out
  std::string chromosome;                               // --chr: keep this chromosome only; empty = all
  std::string region;                                   // --region CHR[:FROM-[TO]]; empty = all
  std::string samplesFile;                              // --samples: file of the sample identifiers kept; empty = all
  uint32_t maxBlockKb = 200;                            // --max-block-kb: longest block in kb; 0 = no limit
  uint32_t maxBlockSnps = 0;                            // --max-block-snps: most SNPs in a block; 0 = no limit
  PhaseMethod phaseMethod = PhaseMethod::kHmm;          // --phase-method: ligate short segments, one pass over all SNPs, or haplotype copying
  std::string mapFile;                                  // --map: genetic map read by --phase-method hmm; empty = 1 cM/Mb
  uint32_t threads = 0;                                 // --threads: threads sharing the .bed read, the allele counts, the bit planes, the capture and pairwise pair counts and the block phasing; 0 = every processor the run may use
  std::string includeTags;                              // --include-tags: SNPs that must be tags; empty = none
  std::string excludeTags;                              // --exclude-tags: SNPs that are never tags; empty = none
  std::string evaluatePanel;                            // --evaluate: score this panel, no search; empty = search
  std::string blocksFrom;                               // --blocks-from: take the blocks from this table; empty = partition
  bool forgetPhase = false;                             // --forget-phase: --blocks plink reads phased input as genotypes
  double captureR2 = 0.8;                               // --capture-r2, in (0, 1]: r-square at which a SNP counts as captured
  uint32_t captureKb = 250;                             // --capture-kb: widest SNP-tag pair in kb (SNPs when positions are unknown); 0 = the whole chromosome
  std::string populationsFile;                          // --populations: sample and population a line; empty = one population
  std::string blocksIn = "pooled";                      // --blocks-in: cut the blocks on all samples (pooled) or on one population's
};

// What the writers take of the options beside the analysis' result: where
// the files go and which of the optional ones are asked for. The analysis
// reads three of them, to keep for the writers what they will need: the
// prefix (the whole-sample phasing's and the completion's own files), the
// phased genotypes (--write-phased) and the pair measures' planes (--plot,
// --ld-table, --html).
struct OutputSettings {
  std::string outPrefix;                                // --out: prefix of every output file
  bool plot = false;                                    // --plot: write PREFIX.ld.svg
  PlotMeasure plotMeasure = PlotMeasure::kDprime;       // --plot-measure
  uint32_t plotMaxKb = 500;                             // --plot-max-kb: widest pair drawn in kb; 0 = no limit
  bool ldTable = false;                                 // --ld-table: write PREFIX.ld.tsv.gz
  bool html = false;                                    // --html: write the LD viewer PREFIX.html
  bool writePhased = false;                             // --write-phased: write PREFIX.phased.vcf.gz
  bool quiet = false;                                   // --quiet: no progress on standard error
  bool plinkFiles = false;                              // --plink-files: write PREFIX.blocks and PREFIX.blocks.det (always with --blocks plink)
};

// The settings of one analysis and of its outputs, as the long face's
// options give them (src/run/long_options.h parses them).
struct AnalysisSettings : EngineSettings, OutputSettings {};

}  // namespace qm
