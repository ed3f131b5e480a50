// Whole-sample phasing of genotypes that lie on several chromosomes: each
// chromosome is phased on its own, since the phase of one chromosome says
// nothing of another's and a segment reaching over the change would tie the
// last SNPs of one to the first of the next.
#pragma once

#include <functional>
#include <span>

#include "infer/ligation_phasing.h"
#include "model/allele_matrix.h"
#include "model/chromosome_runs.h"

namespace qm {

// Phases one stretch of SNP columns of the genotype rows.
using PhaseStretch = std::function<Status(const AlleleMatrix& genotypes, PhasingResult& result)>;

// Lists the distinct rows of result.haplotypes whose share of the rows is at
// least frequencyFloor in result.listedHaplotypes and result.frequencies
// (largest first, then in order of first appearance), and counts the rest
// in result.droppedCount (the lists are replaced, the count is added to).
void List_phased_rows(double frequencyFloor, PhasingResult& result);

// Phases the genotypes (rows 2k and 2k+1: sample k) by phase, one chromosome
// run at a time; with one run (or none) it is exactly phase(genotypes). With
// several, the result's haplotypes are the runs' haplotypes side by side,
// segmentCount their sum, segmentLength and levelCount their largest, and
// the listed haplotypes the distinct rows of the whole result whose share of
// the rows is at least frequencyFloor (largest first, then in order of first
// appearance), the rest counted as dropped. Returns the first status other
// than ok that a run gives, with result untouched, else ok.
Status Phase_each_chromosome(const AlleleMatrix& genotypes,
                             std::span<const ChromosomeRun> runs, double frequencyFloor,
                             const PhaseStretch& phase, PhasingResult& result);

}  // namespace qm
