// r-square of two SNPs of unphased genotypes, from the maximum-likelihood
// two-locus haplotype frequencies of the 3 x 3 table of the samples'
// genotype counts. Only the double heterozygotes are of unknown
// phase, so one EM step costs a few products, and the table is counted a
// packed word of 64 samples at a time: the estimate across blocks of a run
// whose rows are phased only within blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/allele_matrix.h"

namespace qm {

// Every column's genotypes, one bit a sample (rows 2i and 2i+1 make sample
// i; an odd last row is left out), in three planes: 0, 1 and 2 copies of
// allele 2. A sample with a missing cell at the column is in none; so is
// one with an unknown-phase cell beside another code (two such cells are a
// heterozygote).
struct GenotypePlanes {
  uint32_t sampleCount = 0;      // samples
  uint32_t columnCount = 0;      // columns, numbered 1..columnCount
  uint32_t wordsPerColumn = 0;   // sampleCount / 64 rounded up
  std::array<std::vector<uint64_t>, 3> dosage;  // dosage[d]: the samples carrying d copies, column after column
};

// The genotype planes of every column of matrix, made in pieces on
// threadCount threads.
GenotypePlanes Make_genotype_planes(const AlleleMatrix& matrix, uint32_t threadCount);

// Writes the planes of the matrix's column at column slot of planes (sized
// for the matrix's samples), over what the slot held.
void Fill_column_planes(const AlleleMatrix& matrix, uint32_t column, GenotypePlanes& planes,
                        uint32_t slot);

// counts[i][j]: samples with i copies of allele 2 at the first SNP and j at
// the second.
using GenotypeTable = std::array<std::array<uint64_t, 3>, 3>;

// The table of columns a and b over the samples called at both.
GenotypeTable Genotype_table(const GenotypePlanes& planes, uint32_t a, uint32_t b);

// r-square of the maximum-likelihood two-locus haplotype frequencies of the
// table (Two_locus_mle), at most 1; 0 when no sample is called or a SNP does
// not vary.
double Two_locus_r2(const GenotypeTable& counts);

// The largest r-square any two-locus haplotype frequencies can have with
// the allele frequencies of the table's samples at both SNPs (the maximum-
// likelihood estimate keeps them): the square of the largest |D| those
// allow over the product of the four allele frequencies. 0 when no sample
// is called or a SNP does not vary. A cheap test that lets a caller pass
// over the estimate for a pair that cannot reach a threshold.
double Two_locus_r2_bound(const GenotypeTable& counts);

}  // namespace qm
