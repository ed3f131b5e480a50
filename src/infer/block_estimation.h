// Within-block phasing of unphased genotype rows: once a block's bounds are
// fixed, each subject's two rows are replaced, inside the block's columns
// only, by the two haplotypes of its most probable assignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "infer/em_engine.h"
#include "run/allele_matrix.h"
#include "run/console.h"

namespace qm {

// Phases columns first..last of the working matrix, whose rows 2i and 2i+1
// hold the two alleles of subject i without phase, with the EM engine over the
// block (store planned for 100 x m slots, grown when a block needs more).
// The read matrix and the weights are not used. Returns true when the block
// was phased. Returns false, with the matrix unchanged, when the arguments do
// not describe a block of the matrix ("wrong in hap_estimate_in_block!" on
// the error stream), when the engine runs out of memory or has no subject
// ("Insufficient memory" on the error stream), or when the choices do not
// cover the m rows, as with an odd m ("\nwrong in hap_estimate_in_block!\n"
// on the output stream).
bool hap_estimate_in_block(uint32_t first, uint32_t last, const RowMatrix& read,
                           RowMatrix& working, const RowWeights& weights, uint32_t m,
                           Console& io);

// For each subject of the subject-ordered array (its consecutive assignments),
// chooses one assignment among those whose weight is at least threshold x the
// subject's largest weight (a threshold above 1 counts as 1), by exactly one
// draw of the process-wide generator, and appends the position of its first
// instance and that position + 1 to choice (cleared first). Returns the
// number of entries written, 2 per subject.
size_t Pick_best(const std::vector<InstancePtr>& subjectOrdered, double threshold,
                 std::vector<size_t>& choice);

}  // namespace qm
