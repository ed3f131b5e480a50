#include "run/ld_outputs.h"
#include "base/counted.h"

#include <memory>

#include "blocks/ld_measures.h"
#include "blocks/pair_ld.h"
#include "model/chromosome_runs.h"
#include "picture/genotype_mle_pairs.h"
#include "picture/ld_plot.h"
#include "picture/ld_table.h"
#include "run/empty_pictures.h"

namespace qm {

// The region a picture's title names: the chromosome as the input names it
// ("chr" before a bare number) with the first and last position; the count of
// chromosomes when the SNPs lie on several.
std::string Region_text(const SnpRecords& snps) {
  if (snps.empty()) return "no SNP";
  const SnpRecord& first = snps.front();
  const SnpRecord& last = snps.back();
  const size_t chromosomeCount = Chromosome_runs(snps).size();
  if (chromosomeCount > 1) return std::to_string(chromosomeCount) + " chromosomes";
  if (!first.chromosome.empty() && first.position > 0) {
    return Chromosome_label(first.chromosome) + ":" + std::to_string(first.position) + "-" +
           std::to_string(last.position);
  }
  return Counted(snps.size(), "SNP", "SNPs");
}

PairMeasure Ld_pair_measure(const LdOutputInput& in) {
  PairMeasure measure;
  if (in.genotypeRows) {
    measure = [planes = in.genotypePlanes](uint32_t a, uint32_t b) {
      return Genotype_mle_pair_ld(*planes, a, b);
    };
  } else if (in.keptNamed->size() != 0) {
    auto pairs = std::make_shared<HaplotypePairs>(Make_haplotype_pairs(*in.keptMatrix, *in.weights));
    measure = [pairs](uint32_t a, uint32_t b) { return Pair_ld(*pairs, a, b); };
  }
  return measure;
}

PairClassOf Ld_pair_class(const LongOptions& o, const LdOutputInput& in) {
  if (o.blocks != BlockDefinition::kGabriel) return {};
  // Whether every weight is 1 is found once for all the pairs.
  const bool unit = Unit_weights(*in.weights, in.keptMatrix->haplotypeCount());
  if (in.genotypeRows) {
    return [&in, unit](uint32_t a, uint32_t b) {
      return Classify_LD_geno(a, b, *in.keptMatrix, *in.weights, unit);
    };
  }
  return [&in, unit](uint32_t a, uint32_t b) {
    return Classify_LD_hap(a, b, *in.keptMatrix, *in.weights, unit);
  };
}

bool Write_ld_outputs(const LongOptions& o, const LdOutputInput& in, RunLog& log,
                      std::ostream& err) {
  const PairMeasure measure = Ld_pair_measure(in);
  const double plotMaxKb = o.plotMaxKb == 0 ? 1e18 : static_cast<double>(o.plotMaxKb);
  if (o.plot) {
    if (in.keptNamed->size() == 0) {
      log.warn("no SNP kept: the LD picture says so and draws nothing");
      if (!Write_empty_svg(o.outPrefix + ".ld.svg", "LD of " + o.input,
                           "No SNP was kept: nothing to draw (see the log).", err)) {
        return false;
      }
    } else {
      LdPlotInput plot;
      plot.snps = *in.keptNamed;
      plot.result = in.result;
      plot.region = Region_text(*in.keptNamed);
      plot.sampleCount = in.sampleCount;
      plot.blockDefinition = Definition_word(o.blocks);
      plot.criterion = Criterion_word(o.tags);
      plot.measure = measure;
      LdPlotOptions options;
      options.measure = o.plotMeasure;
      options.maxKb = plotMaxKb;
      if (!Write_ld_svg(o.outPrefix + ".ld.svg", plot, options, err)) return false;
    }
  }
  if (o.ldTable && in.keptNamed->size() != 0) {
    LdTableInput table;
    table.snps = *in.keptNamed;
    table.measure = measure;
    table.threadCount = in.threadCount;
    table.pairClass = Ld_pair_class(o, in);
    if (!Write_ld_table(o.outPrefix + ".ld.tsv.gz", table, plotMaxKb, err)) return false;
  }
  return true;
}

}  // namespace qm
