// The two-locus r-square of two SNPs of unphased genotypes (Two_locus_r2),
// or word that it falls below a given value, proved from the genotype
// counts of each column or from the pair's table: the best single tag of
// a SNP is then found without working out the estimate for tags that
// could not be it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "capture/genotype_two_locus.h"

namespace qm {

// A function (a, b, best) giving Two_locus_r2 of the table of columns a
// and b of genotypes, or -1 when that is proved below best. The columns'
// counts are made here on threadCount threads. Always succeeds.
std::function<double(uint32_t, uint32_t, double)> Genotype_r2_unless_below(
    std::shared_ptr<const GenotypePlanes> genotypes, uint32_t threadCount);

}  // namespace qm
