// The whole-sample phasing of a long run's genotypes by --phase-method, and
// the frequency file (PREFIX.hap) of the haplotypes it lists.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/stage_observer.h"
#include "infer/chromosome_phasing.h"
#include "infer/ligation_phasing.h"
#include "model/allele_matrix.h"
#include "model/snp_record.h"
#include "engine/analysis_settings.h"

namespace qm {

// Haplotypes listed in the frequency file of a whole-sample phasing: rarer
// ones are counted in the log, not listed (a phasing of many SNPs has almost
// as many distinct haplotypes as chromosomes, nearly all of them singletons).
constexpr double kFrequencyFloor = 0.001;

// A whole-sample phasing of the genotype rows by the method; the ligation
// phases its segments and joins on up to threadCount threads, with the same
// result for any count.
Status Phase_stretch(const AlleleMatrix& genotypes, PhaseMethod method,
                     PhasingResult& result, uint32_t threadCount = 1);

// The genetic positions (Morgans) of the SNPs for --phase-method hmm: from
// the --map file when there is one, else at 1 cM per Mb (Genetic_positions).
// mappedCount is set to the SNPs the map placed. Returns false after a
// message naming the map when it cannot be read.
bool Copying_positions(const EngineSettings& o, const SnpRecords& snps, std::vector<double>& morgans,
                       uint32_t& mappedCount, std::ostream& err);

// A phasing of stretches of the genotypes by the method, for
// Phase_each_chromosome, which phases the chromosome runs in order: the
// haplotype copying of stretch after stretch reads the genetic positions
// of its columns from morgans in that order (morgans must hold one value per
// SNP of the whole input), on threads threads.
PhaseStretch Stretch_phaser(PhaseMethod method, std::span<const double> morgans, uint32_t threads);

// The same for --phase-method hmm when some samples come with their phase
// known (Phase_with_known_by_copying; rowSample and known as
// Phase_with_known reads them).
PhaseStretch Known_stretch_phaser(std::span<const double> morgans, uint32_t threads,
                                  std::span<const uint32_t> rowSample,
                                  std::span<const uint8_t> known);

// The log line of a phasing by haplotype copying: its rounds (on each
// chromosome), and where the genetic positions came from.
std::string Copying_log_line(uint32_t mappedCount, const std::string& mapFile);

// The words the log adds to the line of --phase-method whole: that a window
// of at most kPolishMaxSnps SNPs is polished by full EM (empty otherwise).
std::string Polish_log_words(uint32_t snpCount);

// The frequency file of a whole-sample phasing: the listed haplotypes, one a
// line, as allele digits over every SNP phased, with their frequency.
// Returns false after a message when the file cannot be written.
bool Write_frequencies(const std::string& name, const PhasingResult& phasing,
                       const SnpRecords& snps, StageObserver& observer);

}  // namespace qm
