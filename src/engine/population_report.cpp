/*
 * Turns the joint panel of several populations into per-population results: SNP captures, log
 * lines and two tab-separated tables. Population_snp_capture runs first, since the log and the SNP
 * table both take its result. Views, captures and the inner vectors of the panel share one
 * population index p, so they must be passed in the same order. Columns are counted from 1 while
 * vectors start at 0, hence the many "- 1" lookups, and a view numbers its columns separately from
 * the run.
 */
#include "engine/population_report.h"
#include "base/counted.h"

#include <algorithm>

#include "base/format.h"
#include "base/output_file.h"
#include "engine/panel.h"

namespace qm {

std::vector<std::vector<SnpCapture>> Population_snp_capture(
    const std::vector<PopulationView>& views, const RunResult& result, bool phasedInBlocks,
    uint32_t threadCount, const EngineSettings& o) {
  std::vector<std::vector<SnpCapture>> all;
  for (const PopulationView& view : views) {
    // The result is translated into this view's columns first, because the matrix and SNP names
    // handed over below are numbered that way.
    const RunResult own = View_result(view, result);
    CaptureData data;
    data.matrix = &view.matrix;
    data.weights = &view.weights;
    data.keptNamed = view.snps;
    data.phasedInBlocks = phasedInBlocks;
    data.threadCount = threadCount;
    if (view.matrix.snpCount() == 0) {
      // A population with no common SNP still gets an empty entry; without it the later captures
      // would shift and capture[p] would no longer belong to views[p].
      all.emplace_back();
      continue;
    }
    all.push_back(Capture_of_run(data, own, o));
  }
  return all;
}

std::vector<std::string> Population_log_lines(const std::vector<PopulationView>& views,
                                              const PopulationPanel& panel,
                                              const std::vector<std::vector<SnpCapture>>& capture,
                                              const RunResult& result, const EngineSettings& o) {
  std::vector<std::string> lines = {"# populations"};
  const std::string r2 = Format("%g", o.captureR2);
  for (size_t p = 0; p < views.size(); ++p) {
    const PopulationView& view = views[p];
    uint32_t reached = 0, blocks = 0, tags = 0;
    // Stays at 1 when the population has no block with a common SNP, so the log then shows 0 of 0
    // blocks and a lowest value of 1.0000.
    float lowest = 1.0f;
    for (size_t b = 0; b < panel.values.size(); ++b) {
      // A block without a SNP common here says nothing about this population, so it enters neither
      // the block total nor the lowest value.
      if (panel.snps[b][p] == 0) continue;
      ++blocks;
      tags += panel.tags[b][p];
      lowest = std::min(lowest, panel.values[b][p]);
      reached += panel.reached[b][p];
    }
    uint32_t captured = 0;
    for (const SnpCapture& snp : capture[p]) captured += snp.captured ? 1 : 0;
    const uint32_t common = view.matrix.snpCount();
    lines.push_back("  " + view.name + ": " +
                    Counted(view.matrix.haplotypeCount() / 2, "sample", "samples") + " (" + std::to_string(view.matrix.haplotypeCount()) +
                    " haplotypes), " + std::to_string(common) + " of " +
                    std::to_string(result.snps.size()) + " kept SNPs common here (maf above " +
                    Format("%g", o.maf) + "), " + Counted(tags, "tag", "tags") + " common here");
    lines.push_back("    blocks reaching the threshold here: " + std::to_string(reached) + " of " +
                    std::to_string(blocks) + ", lowest value " +
                    Format("%.4f", static_cast<double>(lowest)));
    lines.push_back("    common SNPs captured at r2 >= " + r2 + ": " + std::to_string(captured) +
                    " of " + std::to_string(common) + " (" +
                    Format("%.4f", common == 0 ? 1.0 : static_cast<double>(captured) / common) +
                    ")");
  }
  if (panel.limited != 0) {
    lines.push_back("  joint searches stopped by --search-limit and finished greedily: " +
                    std::to_string(panel.limited));
  }
  lines.push_back("  blocks short of the threshold in some population: " +
                  std::to_string(panel.unreached));
  return lines;
}

bool Write_population_tables(const std::string& prefix, const std::vector<PopulationView>& views,
                             const PopulationPanel& panel,
                             const std::vector<std::vector<SnpCapture>>& capture,
                             const RunResult& result, const SnpRecords& keptNamed, StageObserver& observer) {
  {
    OutputFile file(prefix + ".populations.tsv", observer);
    if (!file.is_open()) return false;
    std::ostream& out = file.stream();
    out << "block\tfirst_snp\tlast_snp\tpopulation\tsnps\ttags\tvalue\treached\n";
    for (size_t b = 0; b < result.blocks.size() && b < panel.values.size(); ++b) {
      const BlockResult& block = result.blocks[b];
      // Unlike the log, this table keeps rows for populations where the block has no common SNP;
      // their snps field is 0.
      for (size_t p = 0; p < views.size(); ++p) {
        out << (b + 1) << '\t' << keptNamed[block.firstColumn - 1].name << '\t'
            << keptNamed[block.lastColumn - 1].name << '\t' << views[p].name << '\t'
            << panel.snps[b][p] << '\t' << panel.tags[b][p] << '\t'
            << Format("%.4f", static_cast<double>(panel.values[b][p])) << '\t'
            << (panel.reached[b][p] ? "yes" : "no") << '\n';
      }
    }
    if (!file.commit()) return false;
  }
  OutputFile file(prefix + ".population_snps.tsv", observer);
  if (!file.is_open()) return false;
  std::ostream& out = file.stream();
  out << "snp\tchrom\tpos\tpopulation\tmaf\tcommon\tbest_tag\tr2\tcaptured\n";
  for (size_t c = 1; c <= keptNamed.size(); ++c) {
    const SnpRecord& snp = keptNamed[c - 1];
    for (size_t p = 0; p < views.size(); ++p) {
      const PopulationView& view = views[p];
      const float maf = view.minorFrequency[c - 1];
      out << snp.name << '\t' << (snp.chromosome.empty() ? "." : snp.chromosome) << '\t'
          << (snp.position > 0 ? std::to_string(snp.position) : std::string(".")) << '\t'
          << view.name << '\t'
          << (maf < 0.0f ? std::string(".") : Format("%.4f", static_cast<double>(maf))) << '\t';
      // 0 marks a SNP that is not common here. The size check also covers an empty capture entry,
      // so v - 1 below stays in range. Such rows still fill the last three fields with dots to
      // keep nine columns.
      const uint32_t v = view.viewColumn[c - 1];
      if (v == 0 || v > capture[p].size()) {
        out << "no\t.\t.\t.\n";
        continue;
      }
      const SnpCapture& own = capture[p][v - 1];
      std::string best = ".";
      // Capture by haplotype takes precedence over a single tag. Otherwise tagColumn is a view
      // column, so its name comes from view.snps; keptNamed would give the wrong SNP wherever the
      // view leaves out earlier columns.
      if (own.byHaplotype) {
        best = "haplotype";
      } else if (own.tagColumn != 0) {
        best = view.snps[own.tagColumn - 1].name;
      }
      out << "yes\t" << best << '\t' << Format("%.4f", own.r2Haplotype) << '\t'
          << (own.captured ? "yes" : "no") << '\n';
    }
  }
  return file.commit();
}

}  // namespace qm
