// PLINK's two block files, PREFIX.blocks and PREFIX.blocks.det, written from
// a run's blocks in the layout plink1.9 --blocks gives them, so that tools
// that read PLINK's files read ours.
#pragma once

#include <string>

#include "base/stage_observer.h"
#include "model/run_result.h"
#include "model/snp_record.h"

namespace qm {

// PREFIX.blocks: one line per block of two or more SNPs, "*" and the SNP
// names, space-separated. PREFIX.blocks.det: the header " CHR BP1 BP2 KB
// NSNPS SNPS" in PLINK's widths and one line per such block: chromosome,
// first and last position, (last - first + 1) / 1000 in %g, the SNP count and
// the names joined by '|'. kept[c - 1] names working column c. Returns false
// after a message naming the file when either cannot be written.
bool Write_plink_block_files(const std::string& prefix, const RunResult& result,
                             const SnpRecords& kept, StageObserver& observer);

}  // namespace qm
