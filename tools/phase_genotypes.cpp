// phase_genotypes: phases a genotype data file by partition and ligation or by
// the EM engine's single pass and writes the two haplotypes of every subject
// as a haplotype data file, for the phasing benchmarks (bench/score_phasing.py
// scores the result against the true haplotypes).
//
// Usage:
//   phase_genotypes --geno FILE --out FILE [--method ligate|whole|hmm]
//                   [--threads N] [--rounds N] [--drawn N] [--voted N (0: none)]
//                   [--states N] [--ne X] [--mismatch X]
//                   [--segment N] [--kept N] [--refine N (0: none)]
// Prints the method, the segment length, the listed and dropped haplotypes
// and the phasing time on standard error. Result: 0 when the file was
// written, 1 on a bad option, an unreadable input or a failed phasing.

#include <chrono>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "infer/copying_phasing.h"
#include "infer/ligation_phasing.h"
#include "io/genotype_file.h"
#include "model/allele_matrix.h"
#include "base/console.h"

namespace {

bool Parse_count(const std::string& text, uint32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string genoPath;
  std::string outPath;
  std::string method = "ligate";
  qm::LigationSettings settings;
  qm::CopyingSettings copying;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    bool good = true;
    if (name == "--geno") genoPath = value;
    else if (name == "--out") outPath = value;
    else if (name == "--method") good = value == "ligate" || value == "whole" || value == "hmm", method = value;
    else if (name == "--threads") good = Parse_count(value, copying.threads);
    else if (name == "--rounds") good = Parse_count(value, copying.rounds);
    else if (name == "--drawn") good = value == "0" ? (copying.drawnRounds = 0, true) : Parse_count(value, copying.drawnRounds);
    else if (name == "--voted") good = value == "0" ? (copying.votedRounds = 0, true) : Parse_count(value, copying.votedRounds);
    else if (name == "--states") good = Parse_count(value, copying.conditioning.trackCount);
    else if (name == "--neighbours") good = Parse_count(value, copying.conditioning.neighbours);
    else if (name == "--spacing") good = Parse_count(value, copying.conditioning.spacing);
    else if (name == "--ne") copying.effectiveSize = std::stod(value);
    else if (name == "--stretch") copying.startGenotypes = std::stoull(value);
    else if (name == "--mismatch") copying.mismatch = std::stof(value);
    else if (name == "--segment") good = Parse_count(value, settings.segmentLength);
    else if (name == "--window") good = Parse_count(value, settings.joinWindow);
    else if (name == "--context") good = Parse_count(value, settings.context);
    else if (name == "--refine") good = value == "0" ? (settings.refineWindow = 0, true)
                                                    : Parse_count(value, settings.refineWindow);
    else if (name == "--kept") good = Parse_count(value, settings.keptPhasings);
    else good = false;
    if (!good) {
      std::cerr << "phase_genotypes: bad option " << name << " " << value << "\n";
      return 1;
    }
  }
  if (argc % 2 == 0 || genoPath.empty() || outPath.empty()) {
    std::cerr << "usage: phase_genotypes --geno FILE --out FILE [--method ligate|whole] "
                 "[--segment N] [--kept N] [--refine N]\n";
    return 1;
  }

  // The genotype reader's progress lines are not wanted here.
  std::istringstream in;
  std::ostringstream progress;
  qm::Console io(in, progress, std::cerr);
  qm::ConsoleObserver told{io};
  qm::GenotypeData data;
  if (!qm::ReadGenotypeFile(genoPath, data, told)) return 1;
  const qm::AlleleMatrix& genotypes = data.alleles;
  const uint32_t n = genotypes.snpCount();

  const auto start = std::chrono::steady_clock::now();
  qm::PhasingResult result;
  // The genotype file gives no positions: SNPs are taken 1 kb apart at
  // 1 cM/Mb, the simulator's spacing.
  std::vector<double> morgans(n);
  for (uint32_t j = 0; j < n; ++j) morgans[j] = j * 1e-5;
  const qm::Status status =
      method == "ligate" ? qm::Phase_by_ligation(genotypes, settings, result)
      : method == "hmm"  ? qm::Phase_by_copying(genotypes, morgans, copying, result)
                         : qm::Phase_whole(genotypes, settings.frequencyFloor, result);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!qm::Is_ok(status)) {
    std::cerr << "phase_genotypes: phasing of " << genoPath << " failed\n";
    return 1;
  }
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  std::string line;
  for (uint32_t r = 0; r < result.haplotypes.haplotypeCount(); ++r) {
    line.assign(n, '0');
    for (uint32_t j = 1; j <= n; ++j) line[j - 1] = static_cast<char>('0' + result.haplotypes.cell(r, j));
    out << line << "\n";
  }
  out << "//";
  out.close();
  if (!out) {
    std::cerr << "phase_genotypes: writing " << outPath << " failed\n";
    return 1;
  }
  char figures[64];
  std::snprintf(figures, sizeof figures, "%.3f", seconds);
  std::cerr << "method: " << method << "\nsegment length: " << result.segmentLength
            << "\nsegments: " << result.segmentCount << "\nlevels: " << result.levelCount
            << "\nlisted haplotypes: " << result.frequencies.size()
            << "\ndropped haplotypes: " << result.droppedCount << "\nphasing time: " << figures
            << " s\n";
  return 0;
}
