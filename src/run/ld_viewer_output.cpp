#include "run/ld_viewer_output.h"
#include "base/counted.h"

#include <string>
#include <vector>

#include "run/empty_pictures.h"
#include "viewer/block_haplotypes.h"
#include "viewer/pair_levels.h"
#include "viewer/viewer_page.h"
#include "viewer/viewer_page_data.h"

namespace qm {

namespace {

// Haplotypes rarer than this are counted together in a block's list, as a
// share of the rows too small to read a pattern from.
constexpr float kShownHaplotype = 0.01f;

}  // namespace

bool Write_ld_viewer(const LongOptions& o, const LdViewerInput& in, RunLog& log, std::ostream& err) {
  if (!o.html) return true;
  const LdOutputInput& ld = *in.ld;
  if (ld.keptNamed->empty()) {
    log.warn("no SNP kept: the LD viewer says so and draws nothing");
    return Write_empty_page(o.outPrefix + ".html", "LD of " + o.input,
                            "No SNP was kept: nothing to draw (see the log).", err);
  }
  const double maxKb = o.plotMaxKb == 0 ? 1e18 : static_cast<double>(o.plotMaxKb);
  const PairLevels levels = Make_pair_levels(*ld.keptNamed, Ld_pair_measure(ld), Ld_pair_class(o, ld),
                                             maxKb, PairBudget{}, in.threadCount);
  std::vector<float> minor;
  for (uint32_t snp : in.keptInputs) {
    minor.push_back(snp >= 1 && snp <= in.minorFrequencies.size() ? in.minorFrequencies[snp - 1] : -1.0f);
  }
  const std::vector<BlockHaplotypeList> haplotypes =
      Block_haplotypes(*ld.keptMatrix, *ld.weights, *ld.result, kShownHaplotype);
  ViewerFacts facts;
  facts.snps = *ld.keptNamed;
  facts.result = ld.result;
  facts.minorFrequencies = minor;
  facts.capture = in.capture;
  facts.haplotypes = haplotypes;
  facts.title = "LD of " + Region_text(*ld.keptNamed) + ": " + Counted(ld.keptNamed->size(), "SNP", "SNPs") +
                ", " + Counted(ld.sampleCount, "sample", "samples");
  facts.blockDefinition = Definition_word(o.blocks);
  facts.criterion = Criterion_word(o.tags);
  facts.measure = o.plotMeasure;
  facts.maxKb = maxKb;
  if (!Write_viewer_page(o.outPrefix + ".html", Viewer_page_data(facts, levels), err)) return false;
  std::string note = "  " + o.outPrefix + ".html: " + Counted(levels.drawnPairCount, "pair", "pairs") +
                     " within the span, kept one by one up to " +
                     Counted(levels.pairReach, "SNP", "SNPs") + " apart";
  if (!levels.tiles.empty()) {
    note += ", as tile means of " + std::to_string(levels.tiles.front().tile) + " to " +
            std::to_string(levels.tiles.back().tile) + " SNPs a side";
  }
  log.line(note);
  return true;
}

}  // namespace qm
