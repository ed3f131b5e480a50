// Lewontin's |D'| between two SNPs of unphased genotype rows, from two-locus
// haplotype frequencies estimated with the EM engine.
#pragma once

#include <array>
#include <cstdint>

#include "model/allele_matrix.h"
#include "model/weights.h"
#include "base/stage_observer.h"
#include "base/status.h"

namespace qm {

// |D'| between columns a and b of the working matrix, whose rows 2i and 2i+1
// hold the two alleles of subject i without phase (an odd last row is left
// out), in dprime. Returns kOk with a value in [0, 1]; 0 when D' is
// undefined (a monomorphic SNP) and 0 after "wrong in Count_D!" when the
// weights of rows 0..m-1 sum below 0.0001 (on the output stream) or the
// columns or weights do not fit the matrix (on the error stream). Returns
// kOutOfMemory, dprime 0, after "Insufficient memory" on the error stream
// when the engine runs out of memory or has no subject: the caller then ends
// the run in its own words.
// The four two-locus haplotype frequencies of columns a and b (cell
// 2 x (allele at a is 2) + (allele at b is 2)), estimated by the EM engine
// from rows 2i and 2i+1 of each subject, in single precision. Returns false
// when the engine runs out of memory or has no subject.
bool Two_locus_cells(const AlleleMatrix& working, uint32_t a, uint32_t b,
                     std::array<float, 4>& cells);

Status Count_D_geno(const AlleleMatrix& working, const RowWeights& weights, uint32_t a,
                    uint32_t b, StageObserver& io, float& dprime);

}  // namespace qm
