// Tag SNPs under the diversity and r-square criteria: the fewest SNPs of a
// block whose score, the share of the block's haplotype variation that they
// capture, reaches the tag threshold.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/allele_matrix.h"
#include "model/block_list.h"
#include "model/weights.h"
#include "base/stage_observer.h"
#include "tags/search_node.h"
#include "tags/tag_params.h"

namespace qm {

// The diversity that the node's chosen SNPs leave unexplained: over every
// pair of rows sharing a group, weight x weight x (sum over the block of the
// absolute code differences). 0 for a resolved node.
float Diversity_left(SearchContext& context, const SearchNode& node);

// The r square between each block SNP and the node's groups, weighted by the
// SNP's variance v(1 - v) and summed over the SNPs whose minor-allele
// frequency v (minorFreq[s - first]) lies in [0.0001, 0.9999]. 1 when n is 0.
float Rsquare_sum(SearchContext& context, const SearchNode& node, std::span<const float> minorFreq);

// The minor-allele frequency of every block SNP over the row list: the weight
// share E of code 1 and the smaller of E and 1 - E.
std::vector<float> Minor_frequencies(const SearchContext& context);

// The fewest SNPs of record's block whose score reaches params.tagThreshold,
// by branch and bound (or greedily when params.search is greedy);
// params.criterion picks the score (r square, any other value diversity).
// Returns true with the record's tags (0 when no SNP varies or the empty set
// already scores enough); false, with 0 tags, when no set reaches the threshold.
// An exact search that makes more than params.nodeLimit nodes (0: no limit)
// stops and the greedy search finishes it: the record then holds the greedy
// set, or the smaller set the exact search had found. The record tells
// whether its tags come from the greedy search (tagsGreedy) and how many
// nodes the exact search made (searchNodes).
bool BB_measure(const AlleleMatrix& working, const RowWeights& weights, const TagParams& params,
                std::span<const uint32_t> rows, BlockRecord& record, StageObserver& io);

// As BB_measure, following only the best-ranked candidate at every level.
bool Greedy_measure(const AlleleMatrix& working, const RowWeights& weights, const TagParams& params,
                    std::span<const uint32_t> rows, BlockRecord& record, StageObserver& io);

// The score that the tag columns reach in the block first..last over all rows
// under the criterion (r square, any other value diversity): 1 when the
// block has no variation to capture.
float Measure_score(const AlleleMatrix& working, const RowWeights& weights, TagCriterion criterion,
                    uint32_t first, uint32_t last, std::span<const uint32_t> tags, StageObserver& io);

// What Measure_score needs of a block, made once for the many tag sets a
// caller scores there: the search context over all rows and the norm.
struct MeasureScorer {
  SearchContext context;          // the block's entries and codes
  TagCriterion criterion = TagCriterion::kDiversity;  // r square, any other value diversity
  bool constant = true;           // no variation to capture: every set scores 1
  std::vector<float> minorFreq;   // r square: minor-allele frequency of every block SNP
  float norm = 0.0f;              // the score's denominator, as the search forms it
};

// The scorer of the block first..last of working, which must outlive it
// (and io with it).
MeasureScorer Make_measure_scorer(const AlleleMatrix& working, const RowWeights& weights,
                                  TagCriterion criterion, uint32_t first, uint32_t last, StageObserver& io);

// The score of the tag columns: the same value Measure_score gives.
float Measure_scorer_value(MeasureScorer& scorer, std::span<const uint32_t> tags);

// The tag SNPs of the block first..last (working-matrix columns) over all
// rows. A failed search gives nullptr under the coverage block definition
// (params.coverageDefinition) and otherwise a record with 0 tags, after a
// line on the error stream naming the block. The search is added to
// params.tally.
std::unique_ptr<BlockRecord> Tag_measure(uint32_t first, uint32_t last, const TagParams& params,
                                         const AlleleMatrix& working, const RowWeights& weights,
                                         StageObserver& io);

}  // namespace qm
