// The genotype planes of a window of columns in place of all of them: a
// scan that reads the pairs of nearby columns, first SNP after first SNP,
// holds the planes of the columns it reaches, each made when first asked
// for, in memory proportional to the window rather than to the matrix.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/genotype_two_locus.h"
#include "model/allele_matrix.h"

namespace qm {

// The planes of up to `capacity` columns of a matrix, column c in slot
// c mod capacity (numbered from 1 in planes).
struct GenotypePlaneWindow {
  const AlleleMatrix* matrix = nullptr;  // the matrix the planes are made from
  uint64_t key = 0;                      // the scan the window belongs to (0: none yet)
  uint32_t capacity = 0;                 // columns held at most
  std::vector<uint32_t> held;            // the column in each slot, 0 when none
  GenotypePlanes planes;                 // one column of planes a slot
};

// An empty window of `capacity` columns (at least 2) of matrix for the scan
// with that key.
GenotypePlaneWindow Make_plane_window(const AlleleMatrix& matrix, uint32_t capacity, uint64_t key);

// The genotype table of columns a and b (as Genotype_table gives it from
// the planes of every column), their planes made when not held. A pair
// farther apart than the window holds makes it wider first, the columns
// held let go.
GenotypeTable Window_genotype_table(GenotypePlaneWindow& window, uint32_t a, uint32_t b);

// The most columns a scan of the pairs within maxKb (0: any distance) on
// one chromosome run holds at once: the largest count of columns from an
// SNP back to the farthest one before it on its run within maxKb, positions
// and runs giving each column's (runs empty: one run).
uint32_t Plink_pair_window(std::span<const int64_t> positions, std::span<const uint32_t> runs,
                           uint32_t maxKb);

// A key no earlier scan of this process has had.
uint64_t Next_plane_window_key();

}  // namespace qm
