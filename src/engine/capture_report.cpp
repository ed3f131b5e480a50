/*
 * Works out how well a run's tags capture the kept SNPs and words the result for the log, the SNP
 * table and the summary line. Report_capture drives this: Capture_of_run builds a pair source, a
 * panel and settings from the run, and the other functions turn what comes back into text.
 * Apply_pairwise_tags instead replaces the blocks' tags, so it has to run before a report that
 * should describe them. Both start from the same planes, which are shared through the data's store
 * when there is one. Columns and input SNP numbers count from 1, hence the subtractions at each
 * lookup.
 */
#include "engine/capture_report.h"
#include "base/counted.h"

#include <algorithm>
#include <memory>

#include "base/format.h"
#include "capture/pairwise_tagger.h"
#include "capture/genotype_two_locus.h"
#include "capture/genotype_pair_bound.h"

namespace qm {

namespace {

// An empty whole gives 0.0000 rather than a division by zero. The cast comes before the division,
// which would otherwise be done in integers: 3 of 8 gives 0.3750, not 0.
std::string Share(uint32_t part, uint32_t whole) {
  return whole == 0 ? std::string("0.0000") : Format("%.4f", static_cast<double>(part) / whole);
}

// As with Share, a count of zero prints 0.0000, so an empty bin never shows a value that is not a
// number.
std::string Mean(double sum, uint32_t count) {
  return count == 0 ? std::string("0.0000") : Format("%.4f", sum / count);
}

// The pair source of the run: its rows, and across blocks the two-locus EM
// estimate from the genotypes when the rows hold their phase only within a
// block.
// The planes of the data's matrix, from its store when it has one.
std::shared_ptr<const CapturePlanes> Run_planes(const CaptureData& data) {
  // The store does not record which matrix its planes came from, so one store must serve one
  // matrix only.
  if (data.store != nullptr && data.store->planes) return data.store->planes;
  auto planes =
      std::make_shared<const CapturePlanes>(Make_capture_planes(*data.matrix, data.threadCount));
  if (data.store != nullptr) data.store->planes = planes;
  return planes;
}

// The source keeps a bare pointer to planes, so the caller must hold them for as long as it uses
// the source.
PairSource Run_pair_source(const CaptureData& data, const CapturePlanes& planes,
                           const RunResult& result) {
  PairSource source;
  source.planes = &planes;
  // When the phase holds across the region, blockOf stays empty and no cross-block function is
  // set.
  if (!data.phasedInBlocks) return source;
  // Zero stands for a column in no block, which is why blocks are numbered from 1 here. With six
  // columns and blocks 1-3 and 5-6, blockOf becomes 1, 1, 1, 0, 2, 2.
  source.blockOf.assign(planes.columnCount, 0);
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    for (uint32_t c = result.blocks[b].firstColumn; c <= result.blocks[b].lastColumn; ++c) {
      source.blockOf[c - 1] = static_cast<uint32_t>(b + 1);
    }
  }
  // The samples' genotypes do not depend on how a block phased them.
  std::shared_ptr<const GenotypePlanes> genotypes =
      data.store != nullptr ? data.store->genotypes : nullptr;
  if (!genotypes) {
    genotypes = std::make_shared<const GenotypePlanes>(
        Make_genotype_planes(*data.matrix, data.threadCount));
    if (data.store != nullptr) data.store->genotypes = genotypes;
  }
  // The capture by value shares ownership, so the genotypes outlive this function even when no
  // store keeps them.
  source.crossBlock = [genotypes](uint32_t a, uint32_t b) {
    return Two_locus_r2(Genotype_table(*genotypes, a, b));
  };
  source.crossUnlessBelow = Genotype_r2_unless_below(genotypes, data.threadCount);
  return source;
}

CaptureWindow Run_window(const EngineSettings& o, std::span<const SnpRecord> keptNamed) {
  CaptureWindow window;
  window.windowSize = o.captureKb;
  // The width is counted by position only when the positions of the kept SNPs are known;
  // Capture_log_lines words the window by the same test.
  window.byPosition = Positions_known(keptNamed);
  return window;
}

}  // namespace

std::vector<SnpCapture> Capture_of_run(const CaptureData& data, const RunResult& result,
                                       const EngineSettings& o) {
  // Held in a local for the whole call because the pair source only points at the planes.
  const std::shared_ptr<const CapturePlanes> planes = Run_planes(data);
  const PairSource source = Run_pair_source(data, *planes, result);
  CapturePanel panel;
  for (const BlockResult& block : result.blocks) {
    panel.blocks.push_back(ColumnSpan{block.firstColumn, block.lastColumn});
    // A sorted copy, since result is read-only here. Capture_cells sorts in the same way, which
    // keeps each haplotype digit beside its own tag name.
    std::vector<uint32_t> tags = block.tagColumns;
    std::sort(tags.begin(), tags.end());
    panel.tags.push_back(std::move(tags));
  }
  CaptureSettings settings;
  settings.r2Threshold = o.captureR2;
  settings.window = Run_window(o, data.keptNamed);
  settings.threadCount = data.threadCount;
  return Compute_capture(source, data.keptNamed, panel, settings);
}

std::vector<CaptureCells> Capture_cells(std::span<const SnpCapture> capture,
                                        std::span<const SnpRecord> keptNamed,
                                        const RunResult& result) {
  std::vector<CaptureCells> cells(capture.size());
  for (size_t c = 0; c < capture.size(); ++c) {
    const SnpCapture& snp = capture[c];
    CaptureCells& cell = cells[c];
    // A haplotype is shown only when its block index is in range; otherwise the single tag is
    // tried, and with neither best_tag stays empty.
    if (snp.byHaplotype && snp.block < result.blocks.size()) {
      std::vector<uint32_t> tags = result.blocks[snp.block].tagColumns;
      std::sort(tags.begin(), tags.end());
      std::string digits;
      for (size_t t = 0; t < tags.size(); ++t) {
        if (t != 0) cell.bestTag += '-';
        cell.bestTag += keptNamed[tags[t] - 1].name;
        // Position t in the haplotype belongs to the t-th tag in column order: tags 7 and 3 with
        // alleles 1, 2 give the names of 3 and 7 joined by a dash, then ":12". A haplotype shorter
        // than the tag list is filled up with 0.
        digits += static_cast<char>('0' + (t < snp.haplotype.size() ? snp.haplotype[t] : 0));
      }
      cell.bestTag += ":" + digits;
    } else if (snp.tagColumn != 0) {
      // Column 0 means that no single tag was found, and must not reach the lookup.
      cell.bestTag = keptNamed[snp.tagColumn - 1].name;
    }
    cell.r2Pairwise = Format("%.4f", snp.r2Pairwise);
    cell.r2Haplotype = Format("%.4f", snp.r2Haplotype);
    cell.captured = snp.captured ? "yes" : "no";
  }
  return cells;
}

std::vector<std::string> Capture_log_lines(const CaptureSummary& summary, const EngineSettings& o,
                                           bool positionsKnown) {
  const std::string threshold = Format("%g", o.captureR2);
  std::string window;
  // A width of 0 means no limit, so it is tested before the unit is chosen.
  if (o.captureKb == 0) {
    window = "the whole chromosome";
  } else if (positionsKnown) {
    window = std::to_string(o.captureKb) + " kb";
  } else {
    window = std::to_string(o.captureKb) + " SNPs on each side (the input gives no position "
             "for some SNPs: --capture-kb counts SNPs)";
  }
  std::vector<std::string> lines = {
      "# capture",
      "  SNPs captured at r2 >= " + threshold + " by a tag within " + window + ":",
      "  tags: " + std::to_string(summary.tagCount),
      "  with single tags: " + std::to_string(summary.pairwiseCount) + " of " +
          std::to_string(summary.snpCount) + " (" +
          Share(summary.pairwiseCount, summary.snpCount) + ")",
      "  with tag haplotypes of the block: " + std::to_string(summary.haplotypeCount) + " of " +
          std::to_string(summary.snpCount) + " (" +
          Share(summary.haplotypeCount, summary.snpCount) + ")",
      "  mean best r2: " + Mean(summary.r2Sum, summary.snpCount),
  };
  for (size_t k = 0; k < summary.bins.size(); ++k) {
    const CaptureBin& bin = summary.bins[k];
    // Only the last bin includes its upper end. Bins 0.1 to 0.3 and 0.3 to 0.5 would print as
    // [0.1, 0.3) and [0.3, 0.5], so a shared edge is shown in one bin only.
    const bool last = k + 1 == summary.bins.size();
    lines.push_back("  maf [" + Format("%g", bin.low) + ", " + Format("%g", bin.high) +
                    (last ? "]" : ")") + ": " + Counted(bin.snpCount, "SNP", "SNPs") +
                    ", single tags " + std::to_string(bin.pairwiseCount) + " (" +
                    Share(bin.pairwiseCount, bin.snpCount) + "), tag haplotypes " +
                    std::to_string(bin.haplotypeCount) + " (" +
                    Share(bin.haplotypeCount, bin.snpCount) + "), mean best r2 " +
                    Mean(bin.r2Sum, bin.snpCount));
  }
  if (summary.rareCount != 0) {
    lines.push_back("  maf below 0.05: " + Counted(summary.rareCount, "SNP", "SNPs") +
                    ", in no bin");
  }
  return lines;
}

std::string Capture_summary_text(const CaptureSummary& summary, double r2Threshold) {
  return std::to_string(summary.pairwiseCount) + " of " +
         Counted(summary.snpCount, "SNP", "SNPs") + " (" + Share(summary.pairwiseCount, summary.snpCount) + ") at r2 >= " +
         Format("%g", r2Threshold) + " with single tags, " +
         std::to_string(summary.haplotypeCount) + " (" +
         Share(summary.haplotypeCount, summary.snpCount) + ") with tag haplotypes; mean best r2 " +
         Mean(summary.r2Sum, summary.snpCount) + "; " + Counted(summary.tagCount, "tag", "tags");
}

RunCapture Report_capture(const CaptureData& data, const RunResult& result, const EngineSettings& o) {
  const std::vector<SnpCapture> capture = Capture_of_run(data, result, o);
  std::vector<float> frequencies;
  // Frequencies are stored by input SNP, the capture by kept column. This picks them in kept
  // order, so that both lists line up: kept inputs 2 and 5 take elements 1 and 4.
  for (uint32_t snp : data.keptInputs) frequencies.push_back(data.minorFrequencies[snp - 1]);
  const CaptureSummary summary = Summarize_capture(capture, frequencies, o.captureR2, result.tagTotal);
  RunCapture report;
  report.logLines = Capture_log_lines(summary, o, Positions_known(data.keptNamed));
  report.cells = Capture_cells(capture, data.keptNamed, result);
  report.summary = Capture_summary_text(summary, o.captureR2);
  return report;
}

uint32_t Apply_pairwise_tags(const CaptureData& data, const EngineSettings& o,
                             const PanelChoice& choice, RunResult& result,
                             std::vector<BlockMark>& marks, std::vector<std::string>& notes) {
  // Returns before anything is changed: the listed panel's tags, values and marks stay as the
  // caller had them, and 0 is returned.
  if (choice.evaluate) {
    notes.push_back("--evaluate scores the panel as it is: --tags pairwise chooses no tags");
    return 0;
  }
  if (o.search != TagSearch::kExact) notes.push_back("--search does not apply to --tags pairwise");
  const std::shared_ptr<const CapturePlanes> planes = Run_planes(data);
  const PairSource source = Run_pair_source(data, *planes, result);
  PairwiseSettings settings;
  // Tags are chosen at the tagging threshold, while Capture_of_run reports at captureR2, so the
  // two counts of captured SNPs can differ.
  settings.r2Threshold = o.tagThreshold;
  settings.window = Run_window(o, data.keptNamed);
  settings.threadCount = data.threadCount;
  const PairwiseTagging tagging =
      Tag_pairwise(source, data.keptNamed, settings, choice.forcedColumns, choice.barredColumns);
  marks.assign(result.blocks.size(), BlockMark{});
  result.tagTotal = 0;
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    BlockResult& block = result.blocks[b];
    BlockMark& mark = marks[b];
    const uint32_t first = block.firstColumn;
    const uint32_t last = block.lastColumn;
    block.tagColumns.clear();
    // The binary search needs the tagger's list in ascending column order. With tags 2, 5, 9 and a
    // block of columns 4 to 8, it starts at 5 and stops at 9, leaving 5 alone in the block.
    for (auto tag = std::lower_bound(tagging.tags.begin(), tagging.tags.end(), first);
         tag != tagging.tags.end() && *tag <= last; ++tag) {
      block.tagColumns.push_back(*tag);
    }
    uint32_t captured = 0;
    // Each flag adds to the count that is compared with the block's width below, so the flags must
    // be 0 or 1.
    for (uint32_t c = first; c <= last; ++c) captured += tagging.captured[c - 1];
    // The block's value: the share of its SNPs that some tag, in the block
    // or not, brings to --tag-threshold.
    block.reached = static_cast<float>(captured) / static_cast<float>(last - first + 1);
    mark.forcedColumns = Columns_in(choice.forcedColumns, first, last);
    mark.barredColumns = Columns_in(choice.barredColumns, first, last);
    // Compared as whole numbers, so rounding in the float share can not affect the mark.
    mark.captured = captured == last - first + 1;
    // The greedy pairwise rule chose them, whatever the block's search was.
    block.greedy = true;
    // The total is summed from the tags placed in blocks, while the note below gives the length of
    // the tagger's whole list.
    result.tagTotal += static_cast<uint32_t>(block.tagColumns.size());
  }
  const bool oneTag = tagging.tags.size() == 1;
  notes.push_back("--tags pairwise: " + Counted(tagging.tags.size(), "tag", "tags") + " (" +
                  std::to_string(choice.forcedColumns.size()) + " required) " +
                  (oneTag ? "brings every SNP it can" : "bring every SNP they can") +
                  " to r2 >= " + Format("%g", o.tagThreshold) + " over " +
                  Counted(tagging.pairCount, "pair", "pairs") +
                  (tagging.pairCount == 1 ? " that reaches it" : " that reach it"));
  if (!tagging.uncapturable.empty()) {
    std::string names;
    for (uint32_t c : tagging.uncapturable) names += " " + data.keptNamed[c - 1].name;
    notes.push_back("--tags pairwise: SNPs that can not be captured (only SNPs of "
                    "--exclude-tags reach them): " + std::to_string(tagging.uncapturable.size()) +
                    ":" + names);
  }
  return static_cast<uint32_t>(tagging.uncapturable.size());
}

}  // namespace qm
