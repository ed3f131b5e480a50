// Four-gamete-test blocks: a block is a stretch in which no SNP pair shows
// all four two-SNP haplotypes, so no historical recombination is visible in
// it; the SNPs are cut greedily from left to right.
#pragma once

#include <cstdint>

#include "blocks/block_method.h"
#include "run/allele_matrix.h"
#include "run/block_list.h"
#include "run/console.h"

namespace qm {

// True when all four gametes of SNPs a and b occur among rows 0..m-1 (any
// code other than 2 counts as allele 1; one row is enough, weights are not
// used). False when a row does not reach both columns.
bool Test_FGT(const RowMatrix& working, uint32_t m, uint32_t a, uint32_t b);

// The four-gamete partition of SNPs 1..n. Prints "step:" i for i = 1..n+1 on
// io.out. Returns the blocks, head = the block ending at SNP n; an empty list
// when n is 0, or after "wrong in Partition_FGT!" on io.err when the matrices
// do not hold m rows of n SNPs.
BlockList Partition_FGT(const RowMatrix& read, const RowMatrix& working, const RowWeights& weights, uint32_t m, uint32_t n, float tagThreshold, const StretchEvaluator& evaluate, Console& io);

}  // namespace qm
