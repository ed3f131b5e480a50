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
  ASSERT_TRUE(qm::Is_ok(qm::Phase_by_ligation(genotypes, settings, ligated)));
  EXPECT_EQ(ligated.segmentCount, 4u);
  EXPECT_EQ(ligated.levelCount, 2u);  // 4 pieces, then 2, then 1
  // The wrong phasings fall below the trim: nothing else is left to list.
  EXPECT_EQ(ligated.droppedCount, 0u);
  qm::PhasingResult whole;
  ASSERT_TRUE(qm::Is_ok(qm::Phase_whole(genotypes, 0.001, whole)));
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
  ASSERT_TRUE(qm::Is_ok(qm::Phase_by_ligation(genotypes, settings, result)));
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
  EXPECT_EQ(qm::Phase_by_ligation(qm::AlleleMatrix(), {}, result).code, qm::StatusCode::kBadInput);
  EXPECT_EQ(qm::Phase_whole(qm::AlleleMatrix(2, 0), 0.001, result).code,
            qm::StatusCode::kBadInput);
  EXPECT_EQ(result.segmentCount, 7u);  // untouched
}

#ifdef QM_SIMULATOR
// True haplotypes from the simulator: 2 * subjects haplotypes over snps
// SNPs with block structure, no cell missing.
std::vector<std::string> Simulated_truth(const std::string& name, uint32_t subjects,
                                         uint32_t snps, uint32_t seed) {
  const auto dir = qmtest::Scratch_dir(name);
  const std::string hapPath = (dir / "truth.hap").string();
  const std::string command = std::string("'") + QM_SIMULATOR + "' --haplotypes " +
                              std::to_string(2 * subjects) + " --snps " + std::to_string(snps) +
                              " --missing 0 --seed " + std::to_string(seed) +
                              " --format hap --out '" + hapPath + "'";
  std::vector<std::string> truth;
  if (std::system(command.c_str()) != 0) return truth;
  std::ifstream file(hapPath);
  for (std::string line; std::getline(file, line) && line != "//";) truth.push_back(line);
  return truth;
}

// 100 subjects over 300 simulated SNPs with block structure, scored against
// the simulator's haplotypes. A random phase switches at about half the
// heterozygous sites; on this family of data ligation stays near 4 % (4.0 to
// 4.8 % over seeds 5 to 8), and the bound of 6 % leaves room for other seeds
// while catching a join that picks orientations at random (which gives about
// 15 % and more).
TEST(LigationPhasing, SimulatedDataAreCloseToTheTruthAndEveryRunIsTheSame) {
  const std::vector<std::string> truth = Simulated_truth("ligation_simulated", 100, 300, 5);
  ASSERT_EQ(truth.size(), 200u);
  const qm::AlleleMatrix genotypes = Genotypes(truth);

  qm::PhasingResult first;
  qm::PhasingResult second;
  ASSERT_TRUE(qm::Is_ok(qm::Phase_by_ligation(genotypes, {}, first)));
  ASSERT_TRUE(qm::Is_ok(qm::Phase_by_ligation(genotypes, {}, second)));
  EXPECT_EQ(first.haplotypes, second.haplotypes);
  EXPECT_EQ(first.listedHaplotypes, second.listedHaplotypes);
  EXPECT_EQ(first.frequencies, second.frequencies);
  EXPECT_EQ(first.segmentCount, 30u);

  const SwitchCount count = Count_switches(truth, first.haplotypes);
  ASSERT_GT(count.opportunities, 1000u);
  EXPECT_LT(static_cast<double>(count.switches) / static_cast<double>(count.opportunities), 0.06);
}

// The last re-weighing of every gap against the other subjects' haplotypes
// removes switches that the joins left: on every seed it ends with fewer
// switches against the simulator's truth than the joins alone, and typed
// genotypes stay as they were.
TEST(LigationPhasing, ReweighingTheGapsRemovesSwitchesOfTheJoins) {
  for (uint32_t seed : {5u, 6u, 7u, 8u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<std::string> truth =
        Simulated_truth("ligation_refined_" + std::to_string(seed), 100, 300, seed);
    ASSERT_EQ(truth.size(), 200u);
    const qm::AlleleMatrix genotypes = Genotypes(truth);
    qm::LigationSettings joinsOnly;
    joinsOnly.refineWindow = 0;
    qm::PhasingResult joined;
    qm::PhasingResult refined;
    ASSERT_TRUE(qm::Is_ok(qm::Phase_by_ligation(genotypes, joinsOnly, joined)));
    ASSERT_TRUE(qm::Is_ok(qm::Phase_by_ligation(genotypes, {}, refined)));
    EXPECT_LT(Count_switches(truth, refined.haplotypes).switches,
              Count_switches(truth, joined.haplotypes).switches);
    for (uint32_t r = 0; r < 200; r += 2) {
      for (uint32_t j = 1; j <= 300; ++j) {
        const uint8_t a = refined.haplotypes.cell(r, j);
        const uint8_t b = refined.haplotypes.cell(r + 1, j);
        ASSERT_EQ(std::min(a, b), genotypes.cell(r, j)) << "row " << r << " locus " << j;
        ASSERT_EQ(std::max(a, b), genotypes.cell(r + 1, j)) << "row " << r << " locus " << j;
      }
    }
  }
}
#endif

}  // namespace
