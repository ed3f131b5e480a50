// Phasing by haplotype copying: fewer switches than its ligation start on
// simulated mosaics, typed genotypes kept and missing ones filled, the same
// result for any thread count, and states chosen by the stretches they share.
#include "infer/copying_phasing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "infer/pbwt_conditioning.h"
#include "support/test_support.h"

namespace {

// Unphased genotypes (two rows per subject, smaller allele first) from true
// haplotype pairs; every cell pair whose number (subject x loci + locus) is
// a multiple of missingEvery is missing (0: none).
qm::AlleleMatrix Genotypes(const std::vector<std::string>& truth, uint32_t missingEvery) {
  const uint32_t loci = static_cast<uint32_t>(truth[0].size());
  qm::AlleleMatrix g(static_cast<uint32_t>(truth.size()), loci);
  for (uint32_t k = 0; 2 * k + 1 < truth.size(); ++k) {
    for (uint32_t i = 0; i < loci; ++i) {
      if (missingEvery != 0 && (k * loci + i) % missingEvery == 0) continue;
      const uint8_t a = static_cast<uint8_t>(truth[2 * k][i] - '0');
      const uint8_t b = static_cast<uint8_t>(truth[2 * k + 1][i] - '0');
      g.set(2 * k, i + 1, std::min(a, b));
      g.set(2 * k + 1, i + 1, std::max(a, b));
    }
  }
  return g;
}

// Switches between neighbouring heterozygous sites of the truth.
uint64_t Switches(const std::vector<std::string>& truth, const qm::AlleleMatrix& phased) {
  uint64_t switches = 0;
  for (uint32_t k = 0; 2 * k + 1 < truth.size(); ++k) {
    int previous = -1;
    for (uint32_t i = 0; i < truth[0].size(); ++i) {
      if (truth[2 * k][i] == truth[2 * k + 1][i]) continue;
      if (phased.cell(2 * k, i + 1) == phased.cell(2 * k + 1, i + 1)) continue;
      const int orientation = phased.cell(2 * k, i + 1) == truth[2 * k][i] - '0' ? 1 : 0;
      if (previous >= 0 && orientation != previous) ++switches;
      previous = orientation;
    }
  }
  return switches;
}

// SNPs 1 kb apart at 1 cM per Mb.
std::vector<double> Morgans(uint32_t loci) {
  std::vector<double> morgans(loci);
  for (uint32_t j = 0; j < loci; ++j) morgans[j] = j * 1e-5;
  return morgans;
}

#ifdef QM_SIMULATOR
// True haplotypes of a mosaic of 16 founders with few recombinations.
std::vector<std::string> Simulated_truth(const std::string& name, uint32_t subjects,
                                         uint32_t snps, uint32_t seed) {
  const auto dir = qmtest::Scratch_dir(name);
  const std::string hapPath = (dir / "truth.hap").string();
  const std::string command = std::string("'") + QM_SIMULATOR + "' --haplotypes " +
                              std::to_string(2 * subjects) + " --snps " + std::to_string(snps) +
                              " --missing 0 --seed " + std::to_string(seed) +
                              " --founders 16 --between 0.2 --within 0.0005 --mutation 0.0005" +
                              " --format hap --out '" + hapPath + "'";
  std::vector<std::string> truth;
  if (std::system(command.c_str()) != 0) return truth;
  std::ifstream file(hapPath);
  for (std::string line; std::getline(file, line) && line != "//";) truth.push_back(line);
  return truth;
}

// 150 subjects (300 haplotypes: the states are chosen by prefix sorting)
// over 600 SNPs, one genotype in 41 missing. On this family of data the
// ligation start leaves about 2 % switches and the copying about 1 %; the
// bound of two thirds of the start's switches catches a copying that does
// not learn from the other samples.
TEST(CopyingPhasing, FewerSwitchesThanTheStartTypedGenotypesKeptMissingOnesFilled) {
  const std::vector<std::string> truth = Simulated_truth("copying_simulated", 150, 600, 31);
  ASSERT_EQ(truth.size(), 300u);
  const qm::AlleleMatrix genotypes = Genotypes(truth, 41);
  qm::PhasingResult start;
  ASSERT_TRUE(qm::Is_ok(qm::Phase_by_ligation(genotypes, {}, start)));
  qm::PhasingResult copied;
  ASSERT_TRUE(qm::Is_ok(qm::Phase_by_copying(genotypes, Morgans(600), {}, copied)));
  EXPECT_LT(3 * Switches(truth, copied.haplotypes), 2 * Switches(truth, start.haplotypes));
  EXPECT_GT(Switches(truth, start.haplotypes), 0u);
  EXPECT_EQ(copied.segmentCount, qm::kCopyingRounds);
  ASSERT_FALSE(copied.frequencies.empty());

  uint32_t filled = 0;
  uint32_t filledRight = 0;
  for (uint32_t r = 0; r < 300; r += 2) {
    for (uint32_t j = 1; j <= 600; ++j) {
      const uint8_t a = copied.haplotypes.cell(r, j);
      const uint8_t b = copied.haplotypes.cell(r + 1, j);
      ASSERT_TRUE((a == 1 || a == 2) && (b == 1 || b == 2)) << "row " << r << " SNP " << j;
      if (genotypes.cell(r, j) == 0) {
        ++filled;
        const std::string pair = std::string(1, char('0' + std::min(a, b))) + char('0' + std::max(a, b));
        const char x = truth[r][j - 1];
        const char y = truth[r + 1][j - 1];
        filledRight += pair == std::string(1, std::min(x, y)) + std::max(x, y);
        continue;
      }
      ASSERT_EQ(std::min(a, b), genotypes.cell(r, j)) << "row " << r << " SNP " << j;
      ASSERT_EQ(std::max(a, b), genotypes.cell(r + 1, j)) << "row " << r << " SNP " << j;
    }
  }
  ASSERT_GT(filled, 2000u);
  // The mosaics' alleles are common and shared: a fill-in from the copied
  // states gets nearly all genotypes right (a guess of the commoner allele
  // far fewer).
  EXPECT_GT(filledRight, filled * 95 / 100);
}

// A round reads the previous round's haplotypes only: 1, 2 and 8 threads
// give the same phase, with states chosen by prefix sorting (150 subjects)
// and with every other haplotype a state (20 subjects), the start ligated
// whole and in two stretches of 200 SNPs.
TEST(CopyingPhasing, TheSamePhaseForAnyThreadCount) {
  const std::vector<std::string> truth = Simulated_truth("copying_threads", 150, 400, 32);
  ASSERT_EQ(truth.size(), 300u);
  for (const uint32_t subjects : {150u, 20u}) {
    SCOPED_TRACE(std::to_string(subjects) + " subjects");
    const std::vector<std::string> some(truth.begin(), truth.begin() + 2 * subjects);
    const qm::AlleleMatrix genotypes = Genotypes(some, 29);
    for (const uint64_t startGenotypes : {qm::kStartGenotypes, uint64_t{1}}) {
      std::vector<qm::AlleleMatrix> phased;
      for (const uint32_t threads : {1u, 2u, 8u}) {
        qm::CopyingSettings settings;
        settings.threads = threads;
        settings.startGenotypes = startGenotypes;
        qm::PhasingResult result;
        ASSERT_TRUE(qm::Is_ok(qm::Phase_by_copying(genotypes, Morgans(400), settings, result)));
        phased.push_back(result.haplotypes);
      }
      EXPECT_EQ(phased[0], phased[1]);
      EXPECT_EQ(phased[0], phased[2]);
    }
  }
}
#endif

// Rows 2 and 3 are copies of the sample's rows 0 and 1 and the other rows
// differ from both early on: with two tracks and one neighbour per side,
// the tracks copy the two copies, and every sample's tracks skip its own
// rows. With more tracks than other rows every other row is a track.
TEST(PbwtConditioning, TracksTakeTheHaplotypesSharingTheLongestStretch) {
  const std::vector<std::string> rows = {"0000000000", "1111111111", "0000000000", "1111111111",
                                         "0101000000", "1010111111", "0110100000", "1001011111",
                                         "0011010000", "1100101111"};
  qm::HaplotypeBits bits;
  bits.rowCount = static_cast<uint32_t>(rows.size());
  bits.siteCount = 10;
  bits.wordsPerSite = 1;
  bits.words.assign(10, 0);
  for (uint32_t r = 0; r < rows.size(); ++r) {
    for (uint32_t s = 0; s < 10; ++s) {
      if (rows[r][s] == '1') bits.words[s] |= uint64_t{1} << r;
    }
  }
  qm::ConditioningSettings settings;
  settings.trackCount = 2;
  settings.neighbours = 1;
  settings.spacing = 5;
  const std::vector<qm::SampleTracks> tracks = qm::Select_conditioning(bits, 5, settings);
  ASSERT_EQ(tracks.size(), 5u);
  ASSERT_EQ(tracks[0].size(), 2u);
  std::set<uint32_t> last;
  for (const auto& track : tracks[0]) last.insert(track.back().row);
  EXPECT_EQ(last, (std::set<uint32_t>{2, 3}));
  for (uint32_t s = 0; s < 5; ++s) {
    for (const auto& track : tracks[s]) {
      for (const qm::TrackSegment& segment : track) EXPECT_NE(segment.row / 2, s);
    }
  }

  settings.trackCount = 8;
  const std::vector<qm::SampleTracks> all = qm::Select_conditioning(bits, 5, settings);
  ASSERT_EQ(all[2].size(), 8u);
  std::set<uint32_t> taken;
  for (const auto& track : all[2]) taken.insert(track.front().row);
  EXPECT_EQ(taken, (std::set<uint32_t>{0, 1, 2, 3, 6, 7, 8, 9}));
}

}  // namespace
