// Chromosome-coverage blocks: a block is a stretch whose common haplotypes
// cover at least a share alpha of all chromosomes, and of all ways to cut the
// SNPs into such blocks the one needing the fewest htSNPs in total is taken.
#pragma once

#include <cstdint>
#include <vector>

#include "blocks/block_method.h"
#include "run/allele_matrix.h"
#include "run/block_list.h"
#include "run/console.h"

namespace qm {

// The coverage rule over a pattern list: true when the patterns of weight at
// least (common-haplotype threshold) x total together make up a share of the
// total of at least alpha.
bool Covers_alpha(const DistinctHaplotypes& patterns, float total, float alpha);

// True when SNPs first..last form a block by the coverage rule, with
// incompletely observed rows first regrouped by Find_dif_add. False at once
// when m is 0, when the total weight is below 0.01, or when the rows do not
// reach column last.
bool Test_coverage(uint32_t first, uint32_t last, float alpha, const RowMatrix& read,
                   const RowMatrix& working, const RowWeights& weights, uint32_t m, Console& io);

// True when Find_dif_add regroups: missing alleles were counted by the
// reader (read matrix) and left in place (missing-data code not 1).
bool Regrouping_active(const RowMatrix& read, const RowMatrix& working);

// The coverage rule without regrouping for every stretch j..last at once:
// entry j (1..last) is 1 when SNPs j..last form a block, entry 0 is unused.
// Row groups are refined one column at a time from last down to 1, so a whole
// column of starts costs about m x last steps; the patterns and weights are
// those of DistinctHaplotypes over each stretch. All 0 when m is 0, the
// total weight is below 0.01 or the rows do not reach column last.
std::vector<uint8_t> Coverage_by_start(uint32_t last, float alpha, const RowMatrix& working,
                                       const RowWeights& weights, uint32_t m);

// Regroups rows with missing alleles (code 0) onto the pattern that most
// weight is compatible with, pass by pass, and replaces `patterns` by the
// patterns taken, in the order taken, with their regrouped weights. Does
// nothing when the missing-data code is 1 or the missing-allele count is 0.
// Prints "wrong in Find_dif_add!" on io.out for a pass that finds no
// compatible weight, and carries on.
void Find_dif_add(uint32_t first, uint32_t last, const RowMatrix& read,
                  const RowMatrix& working, const RowWeights& weights, uint32_t m,
                  DistinctHaplotypes& patterns, Console& io);

// Returns false (after "totally not a block!" and the pause) when no partition exists; else fills `list`.
// Criterion code 1: `evaluate` alone decides whether a stretch is a block
// (null = not a block); any other criterion code: Test_coverage first, then
// `evaluate`. Also false, with "wrong in Partition_coverage!" on io.err, when
// the matrices do not hold m rows of n SNPs.
bool Partition_coverage(const RowMatrix& read, const RowMatrix& working,
                        const RowWeights& weights, uint32_t m, uint32_t n, float alpha,
                        float tagThreshold, const StretchEvaluator& evaluate, Console& io,
                        BlockList& list);

}  // namespace qm
