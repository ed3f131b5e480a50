// Partition-ligation phasing against known haplotypes: exact on a case whose
// phase the population fixes, close to the simulator's truth on simulated
// data, typed genotypes kept, and the same result on every run.
#include "infer/ligation_phasing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Unphased genotypes (two rows per subject) from true haplotype pairs; the
// rows of a heterozygous subject are given in a fixed, phase-free order.
qm::AlleleMatrix Genotypes(const std::vector<std::string>& truth) {
  const uint32_t loci = static_cast<uint32_t>(truth[0].size());
  qm::AlleleMatrix g(static_cast<uint32_t>(truth.size()), loci);
  for (uint32_t k = 0; 2 * k + 1 < truth.size(); ++k) {
    for (uint32_t i = 0; i < loci; ++i) {
      const uint8_t a = static_cast<uint8_t>(truth[2 * k][i] - '0');
      const uint8_t b = static_cast<uint8_t>(truth[2 * k + 1][i] - '0');
      g.set(2 * k, i + 1, std::min(a, b));
      g.set(2 * k + 1, i + 1, std::max(a, b));
    }
  }
  return g;
}

// Switches between neighbouring heterozygous sites, and their opportunities.
struct SwitchCount {
  uint64_t switches = 0;
  uint64_t opportunities = 0;
};
SwitchCount Count_switches(const std::vector<std::string>& truth, const qm::AlleleMatrix& phased) {
  SwitchCount count;
  for (uint32_t k = 0; 2 * k + 1 < truth.size(); ++k) {
    int previous = -1;
    for (uint32_t i = 0; i < truth[0].size(); ++i) {
      if (truth[2 * k][i] == truth[2 * k + 1][i]) continue;
      const int orientation = phased.cell(2 * k, i + 1) == truth[2 * k][i] - '0' ? 1 : 0;
      if (previous >= 0) {
        ++count.opportunities;
        if (orientation != previous) ++count.switches;
      }
      previous = orientation;
    }
  }
  return count;
}

// Three haplotypes over 25 loci, each carried homozygous by four subjects,
// and every heterozygous pair twice: within any window the three stretches
// differ, so frequency alone fixes each phase, within the segments (25 loci
// at length 8 give four: 7, 6, 6 and 6 loci) and across every join.
TEST(LigationPhasing, PhaseFixedByThePopulationIsRecoveredExactlyByBothMethods) {
  const std::string h1 = "1111111111111111111111111";
  const std::string h2 = "2222222222222222222222222";
  const std::string h3 = "1212121212121212121212121";
  std::vector<std::string> truth;
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {h1, h1}, {h2, h2}, {h3, h3}, {h1, h1}, {h2, h2}, {h3, h3}, {h1, h1}, {h2, h2},
           {h3, h3}, {h1, h1}, {h2, h2}, {h3, h3}, {h1, h2}, {h2, h3}, {h3, h1}, {h2, h1},
           {h3, h2}, {h1, h3}}) {
    truth.push_back(a);
    truth.push_back(b);
  }
  const qm::AlleleMatrix genotypes = Genotypes(truth);
  qm::LigationSettings settings;
  settings.segmentLength = 8;
  qm::PhasingResult ligated;
  ASSERT_EQ(qm::Phase_by_ligation(genotypes, settings, ligated), qm::PhasingStatus::kPhased);
  EXPECT_EQ(ligated.segmentCount, 4u);
  EXPECT_EQ(ligated.levelCount, 2u);  // 4 pieces, then 2, then 1
  // The wrong phasings fall below the trim: nothing else is left to list.
  EXPECT_EQ(ligated.droppedCount, 0u);
  qm::PhasingResult whole;
  ASSERT_EQ(qm::Phase_whole(genotypes, 0.001, whole), qm::PhasingStatus::kPhased);
  for (const qm::PhasingResult* result : {&ligated, &whole}) {
    const SwitchCount count = Count_switches(truth, result->haplotypes);
    EXPECT_GT(count.opportunities, 0u);
    EXPECT_EQ(count.switches, 0u);
    // 36 haplotypes: each of the three 12 times, so each has frequency 1/3.
    ASSERT_EQ(result->frequencies.size(), 3u);
    for (double f : result->frequencies) EXPECT_NEAR(f, 1.0 / 3.0, 1e-6);
  }
}

// Missing genotypes are filled with alleles 1 or 2; typed genotypes keep
// their two alleles in some order.
TEST(LigationPhasing, TypedGenotypesAreKeptAndMissingOnesFilled) {
  const std::vector<std::string> truth = {"1122112211221", "2211221122112",
                                          "1111222211112", "1122112211221",
                                          "2222111122221", "2211221122112"};
  qm::AlleleMatrix genotypes = Genotypes(truth);
  genotypes.set(0, 3, 0);  // subject 1, locus 3: both alleles missing
  genotypes.set(1, 3, 0);
  genotypes.set(4, 7, 0);  // subject 3, locus 7: half a genotype counts as missing
  qm::LigationSettings settings;
  settings.segmentLength = 4;
  qm::PhasingResult result;
  ASSERT_EQ(qm::Phase_by_ligation(genotypes, settings, result), qm::PhasingStatus::kPhased);
  for (uint32_t r = 0; r < 6; r += 2) {
    for (uint32_t j = 1; j <= 13; ++j) {
      const uint8_t a = result.haplotypes.cell(r, j);
      const uint8_t b = result.haplotypes.cell(r + 1, j);
      ASSERT_TRUE((a == 1 || a == 2) && (b == 1 || b == 2)) << "row " << r << " locus " << j;
      const bool missing = (r == 0 && j == 3) || (r == 4 && j == 7);
      if (!missing) {
        EXPECT_EQ(std::min(a, b), genotypes.cell(r, j));
        EXPECT_EQ(std::max(a, b), genotypes.cell(r + 1, j));
      }
    }
  }
}

TEST(LigationPhasing, NoSubjectOrNoLocusIsRefused) {
  qm::PhasingResult result;
  result.segmentCount = 7;
  EXPECT_EQ(qm::Phase_by_ligation(qm::AlleleMatrix(), {}, result), qm::PhasingStatus::kNoSubject);
  EXPECT_EQ(qm::Phase_whole(qm::AlleleMatrix(2, 0), 0.001, result),
            qm::PhasingStatus::kNoSubject);
  EXPECT_EQ(result.segmentCount, 7u);  // untouched
}

#ifdef QM_SIMULATOR
// 100 subjects over 300 simulated SNPs with block structure, scored against
// the simulator's haplotypes. A random phase switches at about half the
// heterozygous sites; on this family of data ligation stays near 4 %, and
// the bound of 8 % leaves room for other seeds while catching a join that
// picks orientations at random (which gives about 15 % and more).
TEST(LigationPhasing, SimulatedDataAreCloseToTheTruthAndEveryRunIsTheSame) {
  const auto dir = qmtest::Scratch_dir("ligation_simulated");
  const std::string hapPath = (dir / "truth.hap").string();
  const std::string command = std::string("'") + QM_SIMULATOR +
                              "' --haplotypes 200 --snps 300 --missing 0 --seed 5 --format hap "
                              "--out '" + hapPath + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> truth;
  std::ifstream file(hapPath);
  for (std::string line; std::getline(file, line) && line != "//";) truth.push_back(line);
  ASSERT_EQ(truth.size(), 200u);
  const qm::AlleleMatrix genotypes = Genotypes(truth);

  qm::PhasingResult first;
  qm::PhasingResult second;
  ASSERT_EQ(qm::Phase_by_ligation(genotypes, {}, first), qm::PhasingStatus::kPhased);
  ASSERT_EQ(qm::Phase_by_ligation(genotypes, {}, second), qm::PhasingStatus::kPhased);
  EXPECT_EQ(first.haplotypes, second.haplotypes);
  EXPECT_EQ(first.listedHaplotypes, second.listedHaplotypes);
  EXPECT_EQ(first.frequencies, second.frequencies);
  EXPECT_EQ(first.segmentCount, 30u);

  const SwitchCount count = Count_switches(truth, first.haplotypes);
  ASSERT_GT(count.opportunities, 1000u);
  EXPECT_LT(static_cast<double>(count.switches) / static_cast<double>(count.opportunities), 0.08);
}
#endif

}  // namespace
