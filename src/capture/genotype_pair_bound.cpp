#include "capture/genotype_pair_bound.h"

#include <vector>

#include "capture/genotype_frequency_bound.h"

namespace qm {

std::function<double(uint32_t, uint32_t, double)> Genotype_r2_unless_below(
    std::shared_ptr<const GenotypePlanes> genotypes, uint32_t threadCount) {
  auto doses = std::make_shared<const std::vector<ColumnDoses>>(Column_doses(*genotypes, threadCount));
  return [doses, genotypes](uint32_t a, uint32_t b, double best) {
    // Both tests prove the bound of the pair's table (the largest r-square
    // of any frequencies with its allele frequencies, Two_locus_r2_bound)
    // below a limit: Frequencies_rule_out from the columns' counts alone,
    // then the bound itself. The estimate has those allele frequencies up
    // to rounding, so its r-square D^2 / variance exceeds the bound by at
    // most a few units of rounding in D over the variance: below 1e-9 for
    // fewer than 10^6 samples (the variance is at least about 1 / (2 n)^2),
    // far inside the limit's margin of 1e-4 of a best of at least 0.01.
    // Smaller bests are not tested.
    const uint32_t samples = genotypes->sampleCount;
    const bool tested = best >= 0.01 && samples < 1000000;
    const double limit = best * (1.0 - 1e-4);
    if (tested && Frequencies_rule_out((*doses)[a - 1], (*doses)[b - 1], samples, limit)) return -1.0;
    const GenotypeTable table = Genotype_table(*genotypes, a, b);
    if (tested && Two_locus_r2_bound(table) < limit) return -1.0;
    return Two_locus_r2(table);
  };
}

}  // namespace qm
