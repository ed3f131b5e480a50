// Within-block phasing of unphased genotype rows: once a block's bounds are
// fixed, each subject's two rows are replaced, inside the block's columns
// only, by the two haplotypes of its most probable assignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "infer/assignment_choice.h"
#include "infer/em_engine.h"
#include "model/allele_matrix.h"
#include "base/stage_observer.h"

namespace qm {

// Phases columns first..last of the working matrix, whose rows 2i and 2i+1
// hold the two alleles of subject i without phase, with the EM engine over the
// block (store planned for 100 x m slots, grown when a block needs more).
// Returns true when the block was phased. Returns false, with the matrix unchanged, when the arguments do
// not describe a block of the matrix ("wrong in hap_estimate_in_block!" on
// the error stream), when the engine runs out of memory or has no subject
// ("Insufficient memory" on the error stream), or when the choices do not
// cover the m rows, as with an odd m ("\nwrong in hap_estimate_in_block!\n"
// on the output stream).
bool hap_estimate_in_block(uint32_t first, uint32_t last, AlleleMatrix& working, StageObserver& io);

// hap_estimate_in_block in two steps. Phase_block runs the engine over the
// block: it reads columns first..last only and touches no shared state (not
// the generator), so blocks may be phased side by side; it also lists each
// subject's candidates. Finish_block then
// makes the draws, writes the chosen haplotypes and reports as
// hap_estimate_in_block does; blocks are finished in their order.
// What the finishing of a phased block needs, once the engine is done with
// it: the classes of the assignments each subject's draw chooses among (the
// same for all subjects of a kind), and the alleles of every class. Blocks phased ahead wait in this form, much smaller than the
// engine's store.
struct BlockPhasing {
  std::vector<uint32_t> subjectGroup;      // per subject: the group whose candidates it has
                                           // (its kind, when phased by kind; else its own)
  std::vector<uint32_t> candidateStart;    // per group: its first candidate, then the count
  std::vector<uint32_t> candidateClasses;  // per candidate: the classes of its two haplotypes
  std::vector<uint64_t> classCodes;        // per class: its codes at the block's SNPs, SNP j
                                           // at bits 2(j mod 32) of its word j / 32
  bool phased = false;     // the engine ran (or nothing was to be estimated)
  bool asTheyAre = false;  // one SNP, every genotype typed: the rows stay, one draw per subject
};
BlockPhasing Phase_block(uint32_t first, uint32_t last, const AlleleMatrix& working);

// Columns first..last of one block.
struct BlockSpan {
  uint32_t first = 0;
  uint32_t last = 0;
};
// Several blocks phased at once, each as Phase_block phases it alone; the
// engine works on them side by side where that keeps the processor busier.
std::vector<BlockPhasing> Phase_blocks(std::span<const BlockSpan> blocks,
                                       const AlleleMatrix& working);
// The same for blocks that come one after another: next(span) gives the next
// block (false: none is left), done(index, phasing) hands back the phasing
// of the index-th block given (counted from 0) as soon as it is ready, which
// need not be in the order they came.
void Phase_blocks_stream(const std::function<bool(BlockSpan&)>& next,
                         const std::function<void(size_t, BlockPhasing)>& done,
                         const AlleleMatrix& working);
bool Finish_block(BlockPhasing& phasing, uint32_t first, uint32_t last, AlleleMatrix& working,
                  StageObserver& io);

// The choice of Choose_assignments, with the position of each chosen
// assignment's first instance and that position + 1 in choice (cleared first). Returns the
// number of entries written, 2 per subject.
size_t Pick_best(const std::vector<InstancePtr>& subjectOrdered, double threshold,
                 std::vector<size_t>& choice);

}  // namespace qm
