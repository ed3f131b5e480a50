// The panel step of a run under SNP capture (--tags capture): the pass that
// tags every block given its neighbours, or the score of a listed panel, and
// the block marks and log notes that go with them.
#pragma once

#include <string>
#include <vector>

#include "capture/capture_kernels.h"
#include "capture/genotype_two_locus.h"
#include "io/result_tables.h"
#include "model/allele_matrix.h"
#include "model/run_result.h"
#include "engine/panel.h"
#include "engine/stages.h"

namespace qm {

// Tags the blocks of result by the capture pass (Capture_tags) with the
// forced and barred columns of the choice, or, when the choice evaluates,
// gives each block the panel's SNPs in it as tags; sets each block's value
// (the share of its SNPs captured), the tag total and the marks (a block is
// captured when every SNP of it is). A block with SNPs that no allowed tag
// set captures, the second look's savings, and blocks phased apart (whose
// tags capture their own block only) get a line in notes.
void Apply_capture_panel(const AlleleMatrix& matrix, const PartitionParams& params,
                         const PanelChoice& choice, RunResult& result,
                         std::vector<BlockMark>& marks, std::vector<std::string>& notes);

// The same, on the matrix's planes made already: the capture planes, and the
// genotype planes when the blocks were phased one at a time (nullptr
// otherwise).
void Apply_capture_panel(const CapturePlanes& planes, const GenotypePlanes* genotypes,
                         const PartitionParams& params, const PanelChoice& choice,
                         RunResult& result, std::vector<BlockMark>& marks,
                         std::vector<std::string>& notes);

}  // namespace qm
