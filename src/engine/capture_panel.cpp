/*
 * Turns a finished block partition into tags, marks and log notes under SNP capture. The first
 * overload builds the planes from the matrix and hands them to the second, which does the work.
 * There a listed panel is written into the blocks and scored, or the capture pass chooses the
 * tags. Both routes leave a share in each block's reached, and the captured marks are read from it
 * last. Notes are appended in a fixed order: lost SNPs by block, second look, region-wide look,
 * phasing.
 */
#include "engine/capture_panel.h"

#include <memory>

#include "capture/genotype_two_locus.h"
#include "tags/capture_pass.h"
#include "tags/capture_rows.h"

namespace qm {

namespace {

// A kept SNP as the notes name it: its name, else its input SNP number.
std::string Snp_text(const RunResult& result, uint32_t column) {
  // Columns count from 1, so column 3 reads snps[2]; the lower bound keeps column 0 from wrapping
  // round to a huge index. A column past the end of kept is printed as its own number.
  if (column >= 1 && column <= result.snps.size() && !result.snps[column - 1].name.empty()) {
    return result.snps[column - 1].name;
  }
  return "SNP " + std::to_string(column >= 1 && column <= result.kept.size() ? result.kept[column - 1]
                                                                               : column);
}

// The log's line on the region-wide look, when it saved tags.
void Note_region_look(uint32_t saved, std::vector<std::string>& notes) {
  // A saving of zero adds no line, so callers pass the count on without testing it.
  if (saved == 0) return;
  notes.push_back("region-wide look: " + std::to_string(saved) + (saved == 1 ? " tag" : " tags") +
                  " fewer than block by block (tags the others make redundant let go, one SNP in "
                  "the place of two or more)");
}

}  // namespace

void Apply_capture_panel(const AlleleMatrix& matrix, const PartitionParams& params,
                         const PanelChoice& choice, RunResult& result,
                         std::vector<BlockMark>& marks, std::vector<std::string>& notes) {
  const CapturePlanes planes = Make_capture_planes(matrix, params.threadCount);
  // Blocks phased one at a time have no phase between them: SNPs of two
  // blocks are paired through the samples' genotypes, as the capture report
  // pairs them.
  std::unique_ptr<GenotypePlanes> genotypes;
  if (params.blocks.genotypeMode) {
    genotypes = std::make_unique<GenotypePlanes>(Make_genotype_planes(matrix, params.threadCount));
  }
  // The planes stay owned here and are only lent for the call; a null genotypes pointer tells the
  // callee that no genotype planes were made.
  Apply_capture_panel(planes, genotypes.get(), params, choice, result, marks, notes);
}

void Apply_capture_panel(const CapturePlanes& planes, const GenotypePlanes* genotypes,
                         const PartitionParams& params, const PanelChoice& choice,
                         RunResult& result, std::vector<BlockMark>& marks,
                         std::vector<std::string>& notes) {
  const CaptureRows rows = Capture_rows_of(planes);
  const float threshold = params.tags.tagThreshold;
  const bool apart = params.blocks.genotypeMode;
  const std::vector<ColumnSpan> windows = Capture_windows(
      result.snps, CaptureWindow{params.tags.captureKb, Positions_known(result.snps)});
  // Marks left from an earlier call are dropped, and marks[b] then belongs to result.blocks[b]
  // throughout.
  marks.assign(result.blocks.size(), BlockMark{});
  uint32_t regionSaved = 0;  // tags the region-wide look saved
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    const BlockResult& block = result.blocks[b];
    marks[b].forcedColumns = Columns_in(choice.forcedColumns, block.firstColumn, block.lastColumn);
    marks[b].barredColumns = Columns_in(choice.barredColumns, block.firstColumn, block.lastColumn);
  }
  if (choice.evaluate) {
    result.tagTotal = 0;
    for (BlockResult& block : result.blocks) {
      // The panel reaches Capture_shares only through result, so every block must hold its tags
      // before the shares are worked out. Tags from an earlier search are overwritten, and the
      // total is counted again from zero.
      block.tagColumns = Columns_in(choice.panelColumns, block.firstColumn, block.lastColumn);
      block.greedy = false;
      result.tagTotal += static_cast<uint32_t>(block.tagColumns.size());
    }
    const std::vector<float> shares =
        Capture_shares(rows, NeighbourReach{windows}, threshold, result, genotypes);
    for (size_t b = 0; b < result.blocks.size(); ++b) result.blocks[b].reached = shares[b];
  } else {
    CapturePassParams pass;
    pass.threshold = threshold;
    // The search setting decides two things: the greedy rule inside the pass, and, through refine,
    // whether the look over the whole region may follow.
    pass.greedy = params.tags.search == TagSearch::kGreedy;
    pass.nodeLimit = params.tags.nodeLimit;
    pass.windows = windows;
    pass.genotypes = genotypes;
    pass.forced = choice.forcedColumns;
    pass.barred = choice.barredColumns;
    pass.tally = params.tags.tally;
    pass.threadCount = params.threadCount;
    // --search greedy keeps to the plain greedy rule, block by block.
    pass.refine = !pass.greedy;
    const CaptureOutcome outcome = Capture_tags(rows, pass, result);
    regionSaved = outcome.refineSaved;
    for (size_t b = 0; b < result.blocks.size(); ++b) {
      // The outcome's lists run parallel to the blocks. The note counts blocks from 1 and gives
      // firstSnp and lastSnp, not the columns used for the tag lists, so index 2 is reported as
      // block 3.
      const std::vector<uint32_t>& lost = outcome.uncapturable[b];
      if (lost.empty()) continue;
      const BlockResult& block = result.blocks[b];
      std::string names;
      for (const uint32_t column : lost) names += " " + Snp_text(result, column);
      notes.push_back("block " + std::to_string(b + 1) + " (SNPs " + std::to_string(block.firstSnp) +
                      "-" + std::to_string(block.lastSnp) + "): " + std::to_string(lost.size()) +
                      (lost.size() == 1 ? " SNP" : " SNPs") +
                      " no tag set captures without the excluded SNPs:" + names);
    }
    if (outcome.lookBlocks != 0) {
      notes.push_back("second look: " + std::to_string(outcome.lookDropped) +
                      (outcome.lookDropped == 1 ? " tag" : " tags") + " let go in " +
                      std::to_string(outcome.lookBlocks) +
                      (outcome.lookBlocks == 1 ? " block" : " blocks") +
                      ", their SNPs captured by tags of the blocks after them");
    }
  }
  if (!choice.evaluate) Note_region_look(regionSaved, notes);
  if (apart) {
    notes.push_back("genotypes phased block by block: SNPs of two blocks are paired through the "
                    "genotypes, and the second look is left out");
  }
  // The share must be full: 7 of 8 SNPs give 0.875 and leave the block unmarked. This has to
  // follow both branches, since each one settles reached in its own way.
  for (size_t b = 0; b < result.blocks.size(); ++b) marks[b].captured = result.blocks[b].reached >= 1.0f;
}

}  // namespace qm
