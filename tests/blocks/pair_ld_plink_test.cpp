// |D'| and r-square of every CEU pair against PLINK 1.9. PLINK estimates
// two-locus frequencies from genotypes and ignores phase, so it is given one
// haploid sample per haplotype (every chromosome haploid by --chr-set -22):
// its two-locus frequencies are then plain haplotype counts, the same data
// our measures read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "blocks/pair_ld.h"
#include "support/ceph_data.h"
#include "support/test_support.h"

namespace {

// PLINK prints six significant digits. The same cell counts taken through
// double precision must agree to that (within one unit of the sixth digit,
// half of it the print's rounding): this shows both programs count the same
// haplotypes. Our single-precision values, whose D = f0 f3 - f1 f2 loses
// relative precision when D is near 0, must agree to six decimals.
bool Agrees_printed(double exact, double printed) {
  if (printed == 0.0) return std::fabs(exact) < 1e-12;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(printed))) - 5);
  return std::fabs(exact - printed) <= unit;
}
bool Agrees_six_decimals(float ours, double printed) {
  return std::fabs(static_cast<double>(ours) - printed) <= 1e-6;
}

// |D'| and r-square of the four cell counts in double precision.
std::pair<double, double> Exact_ld(const std::array<float, 4>& cells) {
  const double total = double(cells[0]) + cells[1] + cells[2] + cells[3];
  const double f0 = cells[0] / total, f1 = cells[1] / total, f2 = cells[2] / total, f3 = cells[3] / total;
  const double d = f0 * f3 - f1 * f2;
  const double pA1 = f0 + f1, pA2 = f2 + f3, pB1 = f0 + f2, pB2 = f1 + f3;
  const double dMax = d > 0 ? std::min(pA1 * pB2, pA2 * pB1) : std::min(pA1 * pB1, pA2 * pB2);
  return {dMax > 0 ? std::fabs(d / dMax) : 0.0, d * d / (pA1 * pA2 * pB1 * pB2)};
}

TEST(PairLdPlink, AgreesWithPlinkOnEveryCephPair) {
  if (std::system("command -v plink1.9 > /dev/null 2>&1") != 0) GTEST_SKIP() << "plink1.9 absent";
  qmtest::CephData data;
  if (!qmtest::Load_ceph(data)) GTEST_SKIP() << "bundled CEU data not found";
  const std::filesystem::path dir = qmtest::Scratch_dir("pair_ld_plink");

  // One haploid sample per haplotype; PLINK writes a haploid call as a
  // homozygous pair.
  std::ofstream map(dir / "hap.map");
  for (const qm::SnpRecord& snp : data.snps) map << "22\t" << snp.name << "\t0\t" << snp.position << "\n";
  map.close();
  std::ofstream ped(dir / "hap.ped");
  for (size_t r = 0; r < data.rows.size(); ++r) {
    ped << "h" << r + 1 << " h" << r + 1 << " 0 0 1 -9";
    for (size_t j = 0; j < data.snps.size(); ++j) {
      const std::string& allele = data.rows[r][j] == '2' ? data.snps[j].allele2 : data.snps[j].allele1;
      ped << ' ' << allele << ' ' << allele;
    }
    ped << "\n";
  }
  ped.close();
  const std::string command = "cd '" + dir.string() +
                              "' && plink1.9 --ped hap.ped --map hap.map --chr-set -22 --r2 dprime"
                              " --ld-window 1000000 --ld-window-kb 1000000 --ld-window-r2 0"
                              " --out hapld > plink.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << qmtest::Read_file(dir / "plink.out");

  std::map<std::string, uint32_t> columnOf;
  for (size_t j = 0; j < data.snps.size(); ++j) columnOf[data.snps[j].name] = static_cast<uint32_t>(j + 1);
  const std::vector<float> weights(data.rows.size(), 1.0f);
  const qm::HaplotypePairs source = qm::Make_haplotype_pairs(data.alleles, weights);

  std::ifstream ld(dir / "hapld.ld");
  std::string line;
  std::getline(ld, line);
  size_t pairCount = 0, exactOff = 0, dprimeOff = 0, r2Off = 0;
  while (std::getline(ld, line)) {
    std::istringstream fields(line);
    std::string chrA, posA, snpA, chrB, posB, snpB;
    double r2 = 0, dprime = 0;
    fields >> chrA >> posA >> snpA >> chrB >> posB >> snpB >> r2 >> dprime;
    const uint32_t a = columnOf.at(snpA);
    const uint32_t b = columnOf.at(snpB);
    const qm::PairLd ours = qm::Pair_ld(source, a, b);
    const auto [exactDprime, exactR2] = Exact_ld(qm::Pair_cell_weights(source, a, b));
    ++pairCount;
    if (!Agrees_printed(exactDprime, std::fabs(dprime)) || !Agrees_printed(exactR2, r2)) {
      if (++exactOff <= 5) ADD_FAILURE() << snpA << " " << snpB << " counts give " << exactDprime << " " << exactR2;
    }
    if (!Agrees_six_decimals(ours.dprime, std::fabs(dprime))) {
      if (++dprimeOff <= 5) ADD_FAILURE() << snpA << " " << snpB << " |D'| " << ours.dprime << " vs " << dprime;
    }
    if (!Agrees_six_decimals(ours.r2, r2)) {
      if (++r2Off <= 5) ADD_FAILURE() << snpA << " " << snpB << " r2 " << ours.r2 << " vs " << r2;
    }
  }
  const size_t n = data.snps.size();
  EXPECT_EQ(pairCount, n * (n - 1) / 2);
  EXPECT_EQ(exactOff, 0u);
  EXPECT_EQ(dprimeOff, 0u);
  EXPECT_EQ(r2Off, 0u);
}

}  // namespace
