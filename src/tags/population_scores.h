// Tags for several populations at once: every block's tags must reach the
// criterion's threshold in each population, scored on that population's
// own haplotypes over the SNPs common in it. This file holds one
// population's view of the run, its score of a tag set in a block, and the
// joint search (greedy, and exact by levels of set size with a lower bound
// taken over the populations).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/stage_observer.h"
#include "capture/capture_kernels.h"
#include "model/allele_matrix.h"
#include "model/snp_record.h"
#include "model/weights.h"
#include "tags/capture_rows.h"
#include "tags/cover_search.h"
#include "tags/measure_search.h"

namespace qm {

// One population as the tag searches see it.
struct PopulationView {
  std::string name;                     // the population's label
  AlleleMatrix matrix;                  // its rows over the run columns common in it
  RowWeights weights;                   // 1 for every row
  std::vector<uint32_t> viewColumn;     // viewColumn[c - 1]: column of run column c in matrix; 0 when not common here
  std::vector<uint32_t> runColumn;      // runColumn[v - 1]: run column of matrix column v
  std::vector<float> minorFrequency;    // minorFrequency[c - 1]: of run column c over the population's rows; -1 when none called
  SnpRecords snps;                      // snps[v - 1]: the record of matrix column v, named as the tables name it
  std::shared_ptr<const CapturePlanes> planes;  // bit planes of matrix (capture criterion only)
  CaptureRows rows;                     // bit rows of matrix (capture criterion only)
};

// How a block's tags are scored in every population.
struct JointRule {
  TagCriterion criterion = TagCriterion::kCoverage;  // coverage, diversity, r square or capture
  float threshold = 0.8f;    // share, score or r square to reach
};

// One block in one population.
struct PopulationBlock {
  const PopulationView* view = nullptr;  // the population
  uint32_t first = 1;                    // first view column of the block's SNPs common here
  uint32_t last = 0;                     // last one; first > last: none is common here
  std::vector<uint32_t> targets;         // capture: view columns some allowed tag set captures here
  mutable std::shared_ptr<MeasureScorer> scorer;  // diversity, r square: made at the first score, then kept
  mutable std::shared_ptr<CoverScorer> cover;     // coverage: made at the first score, then kept
};

// The block's view columns in a population: the run columns first..last
// that are common there. With capture, the targets are the SNPs that all
// allowed run columns (ascending) capture together within the block.
PopulationBlock Population_block(const PopulationView& view, const JointRule& rule,
                                 uint32_t first, uint32_t last,
                                 std::span<const uint32_t> allowed);

// The value that run-column tags (any order) reach in the block in the
// population, counting only the tags common there: coverage share,
// diversity or r-square score (1 when nothing varies), or, under capture,
// the share of the targets captured by one tag or one haplotype of the
// tags within the block (1 with no target).
float Population_value(const PopulationBlock& block, const JointRule& rule,
                       std::span<const uint32_t> tags, StageObserver& io);

// True when a value of the rule reaches its threshold: the haplotype
// criteria as the panel judges them (Reaches), capture when every target is
// captured.
bool Population_reaches(float value, const JointRule& rule);

// Under capture, marks in captured (one entry per view column) every SNP
// of the view within a tag's window (windows[v - 1] for view column v)
// that one of the run-column tags common there captures on its own (r
// square with it reaching threshold): such SNPs of later blocks need
// nothing of their own block.
void Mark_captured_by_tags(const PopulationView& view, std::span<const ColumnSpan> windows,
                           std::span<const uint32_t> tags, float threshold,
                           std::vector<uint8_t>& captured);

// Drops from the block's targets the SNPs marked in captured.
void Drop_captured_targets(PopulationBlock& block, const std::vector<uint8_t>& captured);

// One block's joint search.
struct JointProblem {
  std::vector<PopulationBlock> populations;  // the block in every population
  JointRule rule;                            // criterion and threshold
  std::vector<uint32_t> forced;              // run columns that are tags, ascending
  std::vector<uint32_t> allowed;             // further run columns that may be chosen, ascending
  bool greedy = false;                       // the greedy search only
  uint64_t nodeLimit = 0;                    // tag sets the exact search may score; 0 no limit
};

// What it found.
struct JointAnswer {
  std::vector<uint32_t> tags;      // run columns, ascending (the forced ones among them)
  std::vector<float> values;       // per population: the value the tags reach
  bool reached = false;            // every population reaches the threshold
  bool limited = false;            // the node limit stopped the exact search (greedy set kept)
  uint64_t nodes = 0;              // tag sets the exact search scored
  uint32_t lowerBound = 0;         // the largest of the populations' own smallest set sizes (exact search)
};

// The greedy search starts from the forced columns and adds, while some
// population falls short, the allowed column that most raises the lowest
// population's value (then the summed values, then the lowest column); a
// set that reaches in every population is then thinned, each column in
// turn (last first) dropped when the rest still reaches. The exact search
// first finds, for each population alone, the smallest size that reaches
// there (levels of size from the forced count up, over the columns common
// in it, which alone change its value); the largest of those sizes is a
// lower bound of the joint set. It then scores the sets of each size from
// that bound up to one below the greedy set's size, in column order, and
// keeps the first that reaches in every population; the greedy set when
// none does, which proves it smallest. Under the haplotype criteria a
// branch is cut when the set with all its remaining columns falls short
// (a finer grouping never scores less). When no allowed set reaches
// everywhere, the answer holds the fewest columns (dropped last first)
// that keep what all allowed columns reach, unreached. A search past the
// node limit keeps the greedy set, marked limited.
JointAnswer Joint_search(const JointProblem& problem, StageObserver& io);

}  // namespace qm
