// SNP-level capture in the long-option face: what every panel (searched,
// required, evaluated or tagged pairwise) captures, worked out on the run's
// haplotypes; the cells of the SNP table, the log's lines and the summary
// line; and the pairwise tagger put in place of the blocks' tags.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_kernels.h"
#include "capture/genotype_two_locus.h"
#include "capture/snp_capture.h"
#include "io/result_tables.h"
#include "model/allele_matrix.h"
#include "model/run_result.h"
#include "model/snp_record.h"
#include "model/weights.h"
#include "engine/analysis_settings.h"
#include "engine/panel.h"

namespace qm {

// The bit planes of the kept columns, made when first asked and kept, so
// that the pairwise tagger and the report, which read the same matrix, make
// them once.
struct CapturePlaneStore {
  std::shared_ptr<const CapturePlanes> planes;       // the rows' alleles; empty until made
  std::shared_ptr<const GenotypePlanes> genotypes;   // the samples' genotypes, for rows phased within blocks
};

// The matrix the capture is worked out on and how far its phase holds.
struct CaptureData {
  const AlleleMatrix* matrix = nullptr;   // the kept columns
  const RowWeights* weights = nullptr;    // its row weights (every row 1 in the long face)
  std::span<const SnpRecord> keptNamed;   // the kept SNPs, named as the tables name them
  bool phasedInBlocks = false;            // rows phased only within each block (genotypes, blocks first)
  uint32_t threadCount = 1;               // threads sharing the work
  std::span<const uint32_t> keptInputs;   // input SNP number of every kept column
  std::span<const float> minorFrequencies;  // minor-allele frequency of every input SNP
  CapturePlaneStore* store = nullptr;     // where the planes are kept for the run; nullptr: made at each call
};

// The capture of every kept column by the result's tags at --capture-r2
// within --capture-kb. Across blocks of rows phased within blocks only,
// the pair's r-square is the maximum-likelihood two-locus estimate from the
// samples' genotypes (Two_locus_r2).
std::vector<SnpCapture> Capture_of_run(const CaptureData& data, const RunResult& result,
                                       const EngineSettings& o);

// The SNP table's capture cells of every kept column: best_tag (a tag's
// name, or the block's tag names joined by '-', a ':' and the allele digit
// at each tag, 1 for allele1 and 2 for allele2), r2_pairwise, r2_haplotype
// (four decimals) and captured (yes/no).
std::vector<CaptureCells> Capture_cells(std::span<const SnpCapture> capture,
                                        std::span<const SnpRecord> keptNamed,
                                        const RunResult& result);

// The log's lines on the capture and the summary line's value.
std::vector<std::string> Capture_log_lines(const CaptureSummary& summary, const EngineSettings& o,
                                           bool positionsKnown);
std::string Capture_summary_text(const CaptureSummary& summary, double r2Threshold);

// What a run says of its panel's capture.
struct RunCapture {
  std::vector<std::string> logLines;  // the log's # capture section
  std::vector<CaptureCells> cells;    // the SNP table's cells, one per kept column
  std::string summary;                // the value of the "capture" summary line
};

// The capture of the result's tags, as the log, the SNP table and the
// summary line give it.
RunCapture Report_capture(const CaptureData& data, const RunResult& result, const EngineSettings& o);

// Under --tags pairwise, tags the region by the greedy pairwise rule at
// --tag-threshold within --capture-kb (--include-tags start the panel, --exclude-tags are never
// taken) and puts the tags in the blocks that hold them: each block's value
// is the share of its SNPs captured, its mark says whether all are. Lines
// for the log go to notes (the SNPs only excluded SNPs reach among them).
// With --evaluate it tags nothing and only says so in notes. Returns the
// number of SNPs that can not be captured.
uint32_t Apply_pairwise_tags(const CaptureData& data, const EngineSettings& o,
                             const PanelChoice& choice, RunResult& result,
                             std::vector<BlockMark>& marks, std::vector<std::string>& notes);

}  // namespace qm
