// The full-EM polish of the engine's frequencies: on windows of 5 to 12
// bundled SNPs it reaches the log-likelihood haplo.stats' haplo.em finds
// (R 4.2, haplo.stats 1.9.3, 20 starts, every locus inserted at once and
// min.posterior 1e-12, so that its EM sees every phasing; with its default
// progressive insertion it stops at -176.60 on SNPs 100-107), never ends
// below the engine's start, and it leaves windows past its bounds alone.
#include "infer/em_polish.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "base/console.h"
#include "infer/whole_phasing.h"
#include "io/genotype_file.h"
#include "model/genotype_data.h"
#include "support/ceph_data.h"

namespace {

TEST(EmPolish, ReachesTheLikelihoodOfHaploEmOnShortWindows) {
  const std::filesystem::path path = qmtest::Ceph_dir() / "ceph.geno.txt";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  std::istringstream in;
  std::ostringstream out, err;
  qm::Console io(in, out, err);
  qm::ConsoleObserver told{io};
  qm::GenotypeData data;
  ASSERT_TRUE(qm::ReadGenotypeFile(path.string(), data, told)) << err.str();
  // First and last SNP of each window, and haplo.em's lnlike there.
  struct Window {
    uint32_t first, last;
    double haploEm;
  };
  for (const Window& w : std::vector<Window>{{1, 5, -215.808269},
                                             {100, 107, -171.853171},
                                             {300, 311, -410.035887},
                                             {450, 461, -359.681176},
                                             {20, 29, -273.031488}}) {
    SCOPED_TRACE("SNPs " + std::to_string(w.first) + "-" + std::to_string(w.last));
    std::vector<uint32_t> columns;
    for (uint32_t j = w.first; j <= w.last; ++j) columns.push_back(j);
    qm::GenotypeData window;
    window.alleles = data.alleles.keepColumns(columns);
    window.identifiers = data.identifiers;
    qm::PhasingResult result;
    ASSERT_TRUE(qm::Is_ok(qm::Phase_whole_sample(window, 0.001, result)));
    const qm::PolishOutcome outcome = qm::Polish_em(window.alleles, 0.001, result);
    ASSERT_TRUE(outcome.polished);
    EXPECT_NEAR(outcome.logLikelihood, w.haploEm, 0.1);
    EXPECT_GE(outcome.logLikelihood, outcome.startLikelihood - 1e-9);
    double listed = 0.0;
    for (const double f : result.frequencies) listed += f;
    EXPECT_LE(listed, 1.0 + 1e-9);
    EXPECT_GT(listed, 0.9);
    // Typed genotypes stay as they were.
    for (uint32_t r = 0; r < window.alleles.haplotypeCount(); r += 2) {
      for (uint32_t j = 1; j <= window.alleles.snpCount(); ++j) {
        const uint8_t a = window.alleles.cell(r, j);
        const uint8_t b = window.alleles.cell(r + 1, j);
        if (a == 0 || b == 0) continue;
        const uint8_t x = result.haplotypes.cell(r, j);
        const uint8_t y = result.haplotypes.cell(r + 1, j);
        ASSERT_EQ(std::min(x, y), std::min(a, b));
        ASSERT_EQ(std::max(x, y), std::max(a, b));
      }
    }
  }
}

TEST(EmPolish, WindowsPastItsBoundsAreLeftAlone) {
  // 65 SNPs, and 15 heterozygous SNPs in one subject (2^15 phasings).
  qm::AlleleMatrix wide(4, 65);
  qm::AlleleMatrix many(4, 15);
  for (uint32_t j = 1; j <= 65; ++j) {
    for (uint32_t r = 0; r < 4; ++r) wide.set(r, j, 1);
  }
  for (uint32_t j = 1; j <= 15; ++j) {
    many.set(0, j, 1);
    many.set(1, j, 2);
    many.set(2, j, 1);
    many.set(3, j, 1);
  }
  for (const qm::AlleleMatrix* genotypes : {&wide, &many}) {
    qm::PhasingResult result;
    result.haplotypes = *genotypes;
    result.listedHaplotypes = qm::AlleleMatrix(0, genotypes->snpCount());
    const qm::PolishOutcome outcome = qm::Polish_em(*genotypes, 0.001, result);
    EXPECT_FALSE(outcome.polished);
    EXPECT_EQ(result.haplotypes, *genotypes);
  }
}

}  // namespace
