#include "engine/sample_phasing.h"
#include "base/counted.h"

#include "base/format.h"
#include "base/output_file.h"
#include "infer/copying_phasing.h"
#include "infer/em_polish.h"
#include "infer/known_copying.h"
#include "infer/whole_phasing.h"
#include "io/genetic_map.h"
#include "io/result_tables.h"
#include "model/genotype_data.h"

namespace qm {

Status Phase_stretch(const AlleleMatrix& genotypes, PhaseMethod method,
                     PhasingResult& result, uint32_t threadCount) {
  if (method == PhaseMethod::kLigate) {
    LigationSettings settings;
    settings.threadCount = threadCount;
    return Phase_by_ligation(genotypes, settings, result);
  }
  GenotypeData data;
  data.alleles = genotypes;
  const Status status = Phase_whole_sample(data, kFrequencyFloor, result);
  // The engine drops unlikely phasings as it adds loci; over a short
  // window full EM over every phasing then reaches the maximum it misses.
  if (Is_ok(status)) Polish_em(genotypes, kFrequencyFloor, result);
  return status;
}

bool Copying_positions(const EngineSettings& o, const SnpRecords& snps, std::vector<double>& morgans,
                       uint32_t& mappedCount, std::ostream& err) {
  GeneticMap map;
  if (!o.mapFile.empty() && !Read_genetic_map(o.mapFile, map, err)) return false;
  morgans = Genetic_positions(snps, o.mapFile.empty() ? nullptr : &map, mappedCount);
  return true;
}

PhaseStretch Stretch_phaser(PhaseMethod method, std::span<const double> morgans, uint32_t threads) {
  // The columns phased so far: the next stretch starts after them.
  auto done = std::make_shared<size_t>(0);
  return [method, morgans, threads, done](const AlleleMatrix& genotypes, PhasingResult& result) {
    const size_t first = *done;
    *done += genotypes.snpCount();
    if (method != PhaseMethod::kHmm) return Phase_stretch(genotypes, method, result, threads);
    if (first + genotypes.snpCount() > morgans.size()) return Failed_status(StatusCode::kBadInput);
    CopyingSettings settings;
    settings.threads = threads;
    return Phase_by_copying(genotypes, morgans.subspan(first, genotypes.snpCount()), settings,
                            result);
  };
}

std::string Copying_log_line(uint32_t mappedCount, const std::string& mapFile) {
  return "  phasing: partition-ligation, then " + std::to_string(kCopyingRounds) +
         " rounds of haplotype copying (Ne " + Format("%g", kCopyingEffectiveSize) + ", " +
         (mapFile.empty() ? std::string("1 cM per Mb")
                          : Counted(mappedCount, "SNP", "SNPs") + " placed by " + mapFile +
                                ", the others at 1 cM per Mb") +
         ")";
}

PhaseStretch Known_stretch_phaser(std::span<const double> morgans, uint32_t threads,
                                  std::span<const uint32_t> rowSample,
                                  std::span<const uint8_t> known) {
  auto done = std::make_shared<size_t>(0);
  return [morgans, threads, rowSample, known, done](const AlleleMatrix& genotypes,
                                                    PhasingResult& result) {
    const size_t first = *done;
    *done += genotypes.snpCount();
    if (first + genotypes.snpCount() > morgans.size()) return Failed_status(StatusCode::kBadInput);
    CopyingSettings settings;
    settings.threads = threads;
    return Phase_with_known_by_copying(genotypes, rowSample, known,
                                       morgans.subspan(first, genotypes.snpCount()), settings,
                                       result);
  };
}

std::string Polish_log_words(uint32_t snpCount) {
  if (snpCount > kPolishMaxSnps) return "";
  return ", then full EM over every phasing the genotypes allow (when no subject has more than " +
         std::to_string(kPolishMaxPairs) + ")";
}

bool Write_frequencies(const std::string& name, const PhasingResult& phasing,
                       const SnpRecords& snps, StageObserver& observer) {
  OutputFile file(name, observer);
  if (!file.is_open()) return false;
  std::ostream& out = file.stream();
  out << "# haplotypes of frequency at least " << kFrequencyFloor << ", largest first; "
      << phasing.droppedCount << " rarer haplotypes not listed\n";
  out << "# SNPs:";
  for (size_t j = 0; j < snps.size(); ++j) out << ' ' << Record_name(snps[j].name, j + 1);
  out << "\nhaplotype\tfrequency\n";
  std::string text;
  for (uint32_t h = 0; h < phasing.listedHaplotypes.haplotypeCount(); ++h) {
    text.clear();
    for (uint32_t j = 1; j <= phasing.listedHaplotypes.snpCount(); ++j) {
      text += static_cast<char>('0' + phasing.listedHaplotypes.cell(h, j));
    }
    out << text << '\t' << Format("%.6f", phasing.frequencies[h]) << '\n';
  }
  return file.commit();
}

}  // namespace qm
