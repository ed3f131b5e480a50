#include "engine/population_panel.h"
#include "base/counted.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include "base/observed_streams.h"
#include "capture/genotype_two_locus.h"
#include "engine/sample_screen.h"
#include "tags/capture_pass.h"
#include "tags/population_refine.h"
#include "tags/tag_params.h"

namespace qm {

bool Read_population_list(const EngineSettings& o, PopulationList& list, std::ostream& err) {
  if (!Read_population_file(o.populationsFile, list, err)) return false;
  if (o.blocksIn != "pooled" &&
      std::find(list.names.begin(), list.names.end(), o.blocksIn) == list.names.end()) {
    std::string known;
    for (const std::string& name : list.names) known += " " + name;
    err << "quillmark: --blocks-in " << o.blocksIn << ": no such population in "
        << o.populationsFile << " (it lists" << known << ")" << std::endl;
    return false;
  }
  return true;
}

bool Keep_population_samples(const PopulationList& list, LongInput& input,
                             std::vector<std::string>& notes, std::vector<std::string>& warnings,
                             std::ostream& err) {
  PopulationSelection selection;
  if (!Select_population_samples(list, input.sampleIds, selection, err)) return false;
  AlleleMatrix& rows = input.phased ? input.haplotypes : input.genotypes.alleles;
  if (rows.haplotypeCount() != 2 * input.sampleIds.size()) {
    err << "quillmark: " << input.sampleIds.size() << " samples and " << rows.haplotypeCount()
        << " rows: --populations needs two rows a sample" << std::endl;
    return false;
  }
  std::vector<uint32_t> keptRows;
  std::vector<std::string> keptIds;
  std::vector<uint8_t> keptFlags;
  for (size_t k = 0; k < input.sampleIds.size(); ++k) {
    if (!selection.keep[k]) continue;
    keptRows.push_back(static_cast<uint32_t>(2 * k));
    keptRows.push_back(static_cast<uint32_t>(2 * k + 1));
    keptIds.push_back(input.sampleIds[k]);
    if (k < input.samplePhased.size()) keptFlags.push_back(input.samplePhased[k]);
  }
  if (selection.unlistedCount != 0) {
    rows = Keep_rows(rows, keptRows);
    input.sampleIds = std::move(keptIds);
    if (!input.samplePhased.empty()) input.samplePhased = std::move(keptFlags);
    if (!input.phased) input.genotypes.identifiers = input.sampleIds;
  }
  notes.push_back("--populations: " + Counted(list.members.size(), "sample", "samples") +
                  " listed in " + list.fileName + " in " +
                  Counted(list.names.size(), "population", "populations") + ", " +
                  std::to_string(input.sampleIds.size()) + " of them in the input; " +
                  Counted(selection.unlistedCount, "sample", "samples") +
                  " of the input not listed " + (selection.unlistedCount == 1 ? "is" : "are") +
                  " left out");
  if (list.headerLine != 0) {
    notes.push_back("--populations: line " + std::to_string(list.headerLine) + " of " +
                    list.fileName + " ('" + list.headerSample + " " + list.headerLabel +
                    "') is passed over as a header");
  }
  if (!selection.unknownLines.empty()) {
    std::string names;
    for (const std::string& each : selection.unknownLines) names += " " + each;
    const bool one = selection.unknownLines.size() == 1;
    warnings.push_back(Counted(selection.unknownLines.size(), "sample", "samples") + " of " +
                       list.fileName + (one ? " is not in the input and is left out:"
                                            : " are not in the input and are left out:") +
                       names);
  }
  return true;
}

std::vector<int32_t> Row_populations(const PopulationList& list,
                                     const std::vector<uint32_t>& rowSample,
                                     const std::vector<std::string>& sampleIds, uint32_t rowCount) {
  std::unordered_map<std::string, int32_t> populationOf;
  for (const PopulationMember& member : list.members) {
    populationOf.emplace(member.sample, static_cast<int32_t>(member.population));
  }
  std::vector<int32_t> rows(rowCount, -1);
  for (uint32_t r = 0; r < rowCount; ++r) {
    // Without a screen's list, rows 2k and 2k + 1 are sample k's.
    const uint32_t sample = r < rowSample.size() ? rowSample[r] : r / 2;
    if (sample >= sampleIds.size()) continue;
    const auto found = populationOf.find(sampleIds[sample]);
    if (found != populationOf.end()) rows[r] = found->second;
  }
  return rows;
}

PopulationCounts Population_called_counts(const AlleleMatrix& rows,
                                          const std::vector<int32_t>& rowPopulation,
                                          size_t populationCount, uint32_t threadCount) {
  PopulationCounts counts(populationCount);
  for (size_t p = 0; p < populationCount; ++p) {
    std::vector<uint32_t> own;
    for (uint32_t r = 0; r < rowPopulation.size(); ++r) {
      if (rowPopulation[r] == static_cast<int32_t>(p)) own.push_back(r);
    }
    if (own.empty()) continue;
    counts[p] = Column_code_counts(Keep_rows(rows, own), threadCount);
    Count_unphased_as_called(counts[p]);
  }
  return counts;
}

void Keep_common_anywhere(const PopulationCounts& counts, const MafRule& maf,
                          const SnpRecords& snps, KeptSnps& kept) {
  std::vector<uint32_t> numbers = kept.inputNumbers;
  size_t columnCount = 0;
  for (const auto& own : counts) columnCount = std::max(columnCount, own.size());
  for (uint32_t j = 1; j <= columnCount; ++j) {
    bool common = false;
    for (const auto& own : counts) {
      common = common || (j <= own.size() && Passes_maf(own[j - 1][kAllele1], own[j - 1][kAllele2], maf));
    }
    if (common) numbers.push_back(j);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  if (numbers.size() == kept.inputNumbers.size()) return;
  KeptSnps wider;
  wider.inputNumbers = numbers;
  for (const uint32_t j : numbers) wider.records.push_back(j <= snps.size() ? snps[j - 1] : SnpRecord{});
  kept = std::move(wider);
}

std::vector<PopulationView> Make_population_views(const AlleleMatrix& matrix,
                                                  const std::vector<int32_t>& rowPopulation,
                                                  const std::vector<std::string>& names,
                                                  const SnpRecords& keptNamed,
                                                  const PopulationCounts& counts,
                                                  const std::vector<uint32_t>& keptInputs,
                                                  const MafRule& maf,
                                                  bool withPlanes, uint32_t threadCount) {
  std::vector<PopulationView> views;
  for (size_t p = 0; p < names.size(); ++p) {
    std::vector<uint32_t> rows;
    for (uint32_t r = 0; r < rowPopulation.size(); ++r) {
      if (rowPopulation[r] == static_cast<int32_t>(p)) rows.push_back(r);
    }
    if (rows.empty()) continue;
    PopulationView view;
    view.name = names[p];
    AlleleMatrix own = Keep_rows(matrix, rows);
    view.viewColumn.assign(matrix.snpCount(), 0);
    view.minorFrequency.assign(matrix.snpCount(), -1.0f);
    std::vector<uint32_t> common;
    for (uint32_t c = 1; c <= own.snpCount(); ++c) {
      const bool called = p < counts.size() && c <= keptInputs.size() &&
                          keptInputs[c - 1] <= counts[p].size();
      const std::array<uint32_t, 4> codes =
          called ? counts[p][keptInputs[c - 1] - 1] : own.codeCounts(c);
      const uint32_t a = codes[kAllele1];
      const uint32_t b = codes[kAllele2];
      if (a + b != 0) {
        view.minorFrequency[c - 1] = static_cast<float>(std::min(a, b)) / static_cast<float>(a + b);
      }
      if (!Passes_maf(a, b, maf)) continue;
      common.push_back(c);
      view.runColumn.push_back(c);
      view.viewColumn[c - 1] = static_cast<uint32_t>(common.size());
      view.snps.push_back(c <= keptNamed.size() ? keptNamed[c - 1] : SnpRecord{});
    }
    own.keepColumnsInPlace(common);
    view.matrix = std::move(own);
    view.weights.assign(view.matrix.haplotypeCount(), 1.0f);
    if (withPlanes) {
      view.planes = std::make_shared<const CapturePlanes>(
          Make_capture_planes(view.matrix, threadCount));
      view.rows = Capture_rows_of(*view.planes);
    }
    views.push_back(std::move(view));
  }
  return views;
}

KeptSnps View_kept(const PopulationView& view, const KeptSnps& kept) {
  KeptSnps own;
  for (const uint32_t c : view.runColumn) {
    own.inputNumbers.push_back(kept.inputNumbers[c - 1]);
    own.records.push_back(kept.records[c - 1]);
  }
  return own;
}

RunResult View_result(const PopulationView& view, const RunResult& result) {
  RunResult own;
  own.snps = view.snps;
  for (const uint32_t c : view.runColumn) {
    own.kept.push_back(c <= result.kept.size() ? result.kept[c - 1] : c);
  }
  own.haplotypeCount = view.matrix.haplotypeCount();
  for (const BlockResult& block : result.blocks) {
    BlockResult mine;
    for (uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) {
      const uint32_t v = view.viewColumn[c - 1];
      if (v == 0) continue;
      if (mine.firstColumn == 0) mine.firstColumn = v;
      mine.lastColumn = v;
    }
    if (mine.firstColumn == 0) continue;
    mine.firstSnp = own.kept[mine.firstColumn - 1];
    mine.lastSnp = own.kept[mine.lastColumn - 1];
    for (const uint32_t c : block.tagColumns) {
      if (view.viewColumn[c - 1] != 0) mine.tagColumns.push_back(view.viewColumn[c - 1]);
    }
    std::sort(mine.tagColumns.begin(), mine.tagColumns.end());
    own.tagTotal += static_cast<uint32_t>(mine.tagColumns.size());
    own.blocks.push_back(std::move(mine));
  }
  return own;
}

namespace {

// Per block of result: the capture share in the view (1 for a block with no
// SNP common there), a tag of another block within the window counting.
std::vector<float> View_capture_shares(const PopulationView& view, const RunResult& result,
                                       float threshold, uint32_t captureKb, bool apart,
                                       uint32_t threadCount) {
  const RunResult own = View_result(view, result);
  const std::vector<ColumnSpan> windows = Capture_windows(
      own.snps, CaptureWindow{captureKb, Positions_known(own.snps)});
  std::unique_ptr<GenotypePlanes> genotypes;
  if (apart) genotypes = std::make_unique<GenotypePlanes>(Make_genotype_planes(view.matrix, threadCount));
  const std::vector<float> shares =
      Capture_shares(view.rows, NeighbourReach{windows}, threshold, own, genotypes.get());
  std::vector<float> values(result.blocks.size(), 1.0f);
  size_t next = 0;
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    const BlockResult& block = result.blocks[b];
    bool any = false;
    for (uint32_t c = block.firstColumn; c <= block.lastColumn && !any; ++c) {
      any = view.viewColumn[c - 1] != 0;
    }
    if (any && next < shares.size()) values[b] = shares[next++];
  }
  return values;
}

// The region-wide look over the joint capture panel (Refine_population_tags)
// and the per-population tag counts it changes.
void Refine_joint_panel(const std::vector<PopulationView>& views, const PartitionParams& params,
                        const PanelChoice& choice, uint32_t captureKb, RunResult& result,
                        PopulationPanel& panel) {
  PopulationRefineParams look;
  look.threshold = params.tags.tagThreshold;
  look.captureKb = captureKb;
  look.forced = choice.forcedColumns;
  look.barred = choice.barredColumns;
  look.threadCount = params.threadCount;
  if (Refine_population_tags(views, look, result) == 0) return;
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    for (size_t p = 0; p < views.size(); ++p) {
      uint32_t count = 0;
      for (const uint32_t c : result.blocks[b].tagColumns) count += views[p].viewColumn[c - 1] != 0 ? 1 : 0;
      panel.tags[b][p] = count;
    }
  }
}

}  // namespace

PopulationPanel Apply_population_panel(const std::vector<PopulationView>& views,
                                       const PartitionParams& params, const PanelChoice& choice,
                                       uint32_t captureKb, RunResult& result,
                                       std::vector<BlockMark>& marks,
                                       std::vector<std::string>& notes) {
  SilentObserver quiet;
  JointRule rule;
  rule.criterion = params.tags.criterion;
  rule.threshold = params.tags.tagThreshold;
  PopulationPanel panel;
  panel.rule = rule;
  marks.assign(result.blocks.size(), BlockMark{});
  result.tagTotal = 0;
  // Under capture the blocks are tagged in position order, and a SNP that a
  // tag of an earlier block within --capture-kb captures on its own needs
  // nothing of its own block, as the one-population pass has it. Blocks
  // phased one at a time have no phase between them: each captures its own.
  const bool credit = rule.criterion == TagCriterion::kCapture && !choice.evaluate &&
                      !params.blocks.genotypeMode;
  std::vector<std::vector<ColumnSpan>> windows;
  std::vector<std::vector<uint8_t>> captured;
  if (credit) {
    for (const PopulationView& view : views) {
      windows.push_back(Capture_windows(view.snps,
                                        CaptureWindow{captureKb, Positions_known(view.snps)}));
      captured.emplace_back(view.matrix.snpCount(), 0);
    }
  }
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    BlockResult& block = result.blocks[b];
    BlockMark& mark = marks[b];
    mark.forcedColumns = Columns_in(choice.forcedColumns, block.firstColumn, block.lastColumn);
    mark.barredColumns = Columns_in(choice.barredColumns, block.firstColumn, block.lastColumn);
    JointProblem problem;
    problem.rule = rule;
    problem.forced = mark.forcedColumns;
    for (uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) {
      if (!std::binary_search(mark.forcedColumns.begin(), mark.forcedColumns.end(), c) &&
          !std::binary_search(mark.barredColumns.begin(), mark.barredColumns.end(), c)) {
        problem.allowed.push_back(c);
      }
    }
    std::vector<uint32_t> everyAllowed = problem.forced;
    everyAllowed.insert(everyAllowed.end(), problem.allowed.begin(), problem.allowed.end());
    if (choice.evaluate) everyAllowed = Columns_in(choice.panelColumns, block.firstColumn, block.lastColumn);
    for (size_t p = 0; p < views.size(); ++p) {
      problem.populations.push_back(
          Population_block(views[p], rule, block.firstColumn, block.lastColumn, everyAllowed));
      if (credit) Drop_captured_targets(problem.populations.back(), captured[p]);
    }
    if (choice.evaluate) {
      block.tagColumns = Columns_in(choice.panelColumns, block.firstColumn, block.lastColumn);
      block.greedy = false;
    } else {
      problem.greedy = params.tags.search == TagSearch::kGreedy;
      problem.nodeLimit = params.tags.nodeLimit;
      const JointAnswer answer = Joint_search(problem, quiet);
      if (!problem.greedy) {
        Tally_search(params.tags.tally, block.firstColumn, block.lastColumn, answer.nodes,
                     answer.limited);
      }
      block.tagColumns = answer.tags;
      block.greedy = problem.greedy || answer.limited;
      for (size_t p = 0; p < views.size() && credit; ++p) {
        Mark_captured_by_tags(views[p], windows[p], block.tagColumns, rule.threshold, captured[p]);
      }
      if (answer.limited) panel.limited += 1;
    }
    std::vector<float> values;
    std::vector<uint32_t> snps, tags;
    for (const PopulationBlock& own : problem.populations) {
      values.push_back(Population_value(own, rule, block.tagColumns, quiet));
      snps.push_back(own.first <= own.last ? own.last - own.first + 1 : 0);
      uint32_t count = 0;
      for (const uint32_t c : block.tagColumns) count += own.view->viewColumn[c - 1] != 0 ? 1 : 0;
      tags.push_back(count);
    }
    panel.values.push_back(std::move(values));
    panel.snps.push_back(std::move(snps));
    panel.tags.push_back(std::move(tags));
    result.tagTotal += static_cast<uint32_t>(block.tagColumns.size());
  }
  // Only where the rows are phased across the region (credit): blocks
  // phased one at a time on all samples have haplotypes that a population
  // phased alone need not share, so the joint search's margin is kept.
  if (credit && params.tags.search != TagSearch::kGreedy) {
    Refine_joint_panel(views, params, choice, captureKb, result, panel);
  }
  if (rule.criterion == TagCriterion::kCapture) {
    for (size_t p = 0; p < views.size(); ++p) {
      const std::vector<float> shares =
          View_capture_shares(views[p], result, rule.threshold, captureKb,
                              params.blocks.genotypeMode, params.threadCount);
      for (size_t b = 0; b < result.blocks.size(); ++b) panel.values[b][p] = shares[b];
    }
  }
  for (size_t b = 0; b < result.blocks.size(); ++b) {
    BlockResult& block = result.blocks[b];
    bool all = true;
    float lowest = 1.0f;
    panel.reached.emplace_back();
    std::string shortIn;
    for (size_t p = 0; p < views.size(); ++p) {
      const float value = panel.values[b][p];
      lowest = std::min(lowest, value);
      panel.reached.back().push_back(Population_reaches(value, rule) ? 1 : 0);
      if (!Population_reaches(value, rule)) {
        all = false;
        shortIn += " " + views[p].name;
      }
    }
    block.reached = views.empty() ? block.reached : lowest;
    marks[b].captured = all;
    if (!all) {
      panel.unreached += 1;
      if (!choice.evaluate) {
        notes.push_back("block " + std::to_string(b + 1) + " (SNPs " + std::to_string(block.firstSnp) +
                        "-" + std::to_string(block.lastSnp) + ") can not reach the tag threshold in" +
                        shortIn +
                        (marks[b].barredColumns.empty() ? "" : " without the excluded SNPs"));
      }
    }
  }
  return panel;
}

}  // namespace qm

namespace qm {

Status Partition_in_population(AlleleMatrix& matrix, const RowWeights& weights,
                               const std::vector<int32_t>& rowPopulation,
                               const std::vector<std::string>& names, uint32_t population,
                               const SnpRecords& keptNamed,
                               const PopulationCounts& counts, const MafRule& maf,
                               const PartitionParams& params, const KeptSnps& kept,
                               StageObserver& observer, RunResult& result) {
  ObservedStreams io(observer);
  std::vector<int32_t> only(rowPopulation.size(), -1);
  for (size_t r = 0; r < rowPopulation.size(); ++r) {
    if (rowPopulation[r] == static_cast<int32_t>(population)) only[r] = 0;
  }
  const PopulationCounts ownCounts =
      population < counts.size() ? PopulationCounts{counts[population]} : PopulationCounts();
  std::vector<PopulationView> views = Make_population_views(
      matrix, only, {names[population]}, keptNamed, ownCounts, kept.inputNumbers, maf,
      false, 1);
  if (views.empty() || views[0].matrix.snpCount() == 0) {
    io.err << "quillmark: --blocks-in " << names[population]
           << ": the population has no sample or no SNP common in it" << std::endl;
    return Failed_status(StatusCode::kNoPartition);
  }
  PopulationView& view = views[0];
  // The blocks only: the tags are chosen on all rows afterwards.
  PartitionParams cut = params;
  cut.tags.criterion = TagCriterion::kNone;
  cut.tags.tally = nullptr;
  cut.observe = nullptr;
  RunResult own;
  const Status status =
      Partition_and_tag(view.matrix, view.weights, cut, View_kept(view, kept), observer, own);
  if (!Is_ok(status)) return status;
  std::vector<ColumnRange> ranges;
  for (const BlockResult& block : own.blocks) {
    ranges.push_back(ColumnRange{view.runColumn[block.firstColumn - 1],
                                 view.runColumn[block.lastColumn - 1]});
  }
  return Tag_given_blocks(matrix, weights, params, kept, ranges, observer, result);
}

}  // namespace qm
