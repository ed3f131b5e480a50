// Tag SNPs under haplotype coverage: the fewest SNPs of a block that tell
// apart the haplotypes which together make up a required share of all
// chromosomes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/allele_matrix.h"
#include "model/block_list.h"
#include "model/distinct_haplotypes.h"
#include "model/row_cells.h"
#include "model/weights.h"
#include "base/stage_observer.h"
#include "tags/search_node.h"
#include "tags/tag_params.h"

namespace qm {

// One distinct haplotype of the sorted list.
struct SortedHaplotype {
  uint32_t row = 0;      // first row that carries the haplotype
  float weight = 0.0f;   // summed weight of its rows
};

// The sets of haplotypes that the tags must tell apart.
struct CoverSets {
  std::vector<std::vector<uint32_t>> sets;  // first rows of each set, heaviest haplotype first
  uint32_t q = 0;                           // haplotypes in every set
};

// The distinct haplotypes whose weight reaches threshold x W (the product
// formed exactly), heaviest first, equal weights in order of first appearance.
std::vector<SortedHaplotype> Sort_common(const DistinctHaplotypes& distinct, float W, float threshold);

// The sets of q haplotypes of the sorted list that reach tagThreshold x W,
// q being one more than the index at which the running sum of the list first
// reaches it, listed in colexicographic order up to the first set that falls
// short. Only the 31 heaviest haplotypes take part (after "the number of
// common haplotypes >31"). Returns true with at least one set; false when the
// whole list falls short ("not a block!!" and a pause) or when q exceeds 31.
bool Find_cover_sets(const std::vector<SortedHaplotype>& sorted, float W, float tagThreshold,
                     StageObserver& io, CoverSets& result);

// Moves to chosen the candidates that alone tell some pair of rows of a group
// apart, in candidate order, and regroups. Returns false when the node has no
// candidates or two rows of a group agree at every candidate.
bool Add_forced(SearchContext& context, SearchNode& node);

// The least number of further SNPs that can resolve a ranked node: the first
// k whose k best scores add up to the lower bounds of its groups, or
// candidateCount + 1 when no k does.
uint32_t Find_bound(SearchContext& context, const SearchNode& node);

// The fewest SNPs of record's block that tell the listed rows apart, by
// branch and bound (or greedily when the search is greedy), among the sets
// that hold every forced column and no barred one (columns of the block).
// Returns true with the record's tagCount and tagPositions set; false when
// the rows cannot be told apart or no resolving set was found, the record
// then holding 0 tags. With no row to tell apart the record holds 0 tags,
// forced columns or not. An exact search that makes more than nodeLimit
// nodes (0: no limit) stops and the greedy search finishes it: the record
// then holds the greedy set, or the smaller set the exact search had found.
// The record tells whether its tags come from the greedy search
// (tagsGreedy) and how many nodes the exact search made (searchNodes).
bool BB_cover(const AlleleMatrix& working, std::span<const uint32_t> rows, TagSearch search,
              BlockRecord& record, StageObserver& io, std::span<const uint32_t> forced = {},
              std::span<const uint32_t> barred = {}, uint64_t nodeLimit = 0);

// As BB_cover, following only the best-ranked candidate at every level.
bool Greedy_cover(const AlleleMatrix& working, std::span<const uint32_t> rows, BlockRecord& record,
                  StageObserver& io);

// The coverage the tag columns reach in the block first..last: the largest
// share of all weight carried by haplotypes of the block that the tags tell
// apart from each other (the heaviest haplotype of every tag pattern).
float Cover_share(const AlleleMatrix& working, const RowWeights& weights, uint32_t first,
                  uint32_t last, std::span<const uint32_t> tags);

// What Cover_share needs of a block, made once for the many tag sets a
// caller scores there: its distinct haplotypes and their total weight.
struct CoverScorer {
  bool measurable = false;        // the block and weights can be scored (else every share is 0)
  DistinctHaplotypes distinct;    // the block's distinct haplotypes
  float total = 0.0f;             // the weight of all rows
};
CoverScorer Make_cover_scorer(const AlleleMatrix& working, const RowWeights& weights,
                              uint32_t first, uint32_t last);

// The share of the tag columns: the same value Cover_share gives; working
// is the scorer's matrix.
float Cover_scorer_share(const AlleleMatrix& working, const CoverScorer& scorer,
                         std::span<const uint32_t> tags);

// The tag SNPs of the SNP range first..last (working-matrix columns), with
// the threshold, common share and search of params.
// Under the coverage block definition (params.coverageDefinition):
// nullptr when the common haplotypes cover less than blockThreshold of the
// weight, when no haplotype set exists, or when the search fails for every
// set. Under the other definitions always a record; a failed search gives it
// 0 tags, with a line on the error stream naming the range. cells, when
// given, is a row-major copy of working that finds the range's patterns
// faster (for callers that ask for many ranges). Every tag set searched
// holds the forced columns of params in the block and none of its barred
// columns; haplotypes that differ at barred columns only count as one, the
// heaviest of them. The searches stop at params.nodeLimit as BB_cover says;
// the record is marked greedy when any of its searches was, and every
// search is added to params.tally.
std::unique_ptr<BlockRecord> Tag_cover(uint32_t first, uint32_t last, float blockThreshold,
                                       const TagParams& params, const AlleleMatrix& working,
                                       const RowWeights& weights, StageObserver& io,
                                       const RowCells* cells = nullptr);

}  // namespace qm
