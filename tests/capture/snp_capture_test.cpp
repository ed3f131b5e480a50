#include "capture/snp_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "capture/capture_kernels.h"
#include "support/matrix_fixtures.h"

namespace {

// Eight haplotypes, six SNPs: columns A B C D F on chromosome 1 at 1, 2, 3,
// 4 and 400 kb, E on chromosome 2. F is a copy of A, E of C; D's last
// haplotype is missing.
//        A B C D F E
//   r0   1 1 1 1 1 1
//   r1   1 1 1 2 1 1
//   r2   1 2 1 1 1 1
//   r3   1 2 1 2 1 1
//   r4   2 1 2 1 2 2
//   r5   2 1 2 2 2 2
//   r6   2 2 1 1 2 1
//   r7   2 2 1 0 2 1
const std::vector<std::string> kRows = {"111111", "111211", "121111", "121211",
                                        "212122", "212222", "221121", "221021"};
const qm::SnpRecords kSnps = {{"A", "1", 1000, "G", "T"},   {"B", "1", 2000, "C", "T"},
                              {"C", "1", 3000, "A", "G"},   {"D", "1", 4000, "A", "C"},
                              {"F", "1", 400000, "G", "T"}, {"E", "2", 1000, "A", "G"}};

// One block of A..D tagged by A and B, F and E alone and untagged.
qm::CapturePanel Panel() {
  qm::CapturePanel panel;
  panel.blocks = {{1, 4}, {5, 5}, {6, 6}};
  panel.tags = {{1, 2}, {}, {}};
  return panel;
}

TEST(SnpCapture, SingleTagsAndTagHaplotypesAsWorkedOutByHand) {
  const qm::AlleleMatrix matrix = qmtest::Matrix_of(kRows);
  const qm::CapturePlanes planes = qm::Make_capture_planes(matrix, 2);
  qm::PairSource source;
  source.planes = &planes;
  const std::vector<qm::SnpCapture> capture =
      qm::Compute_capture(source, kSnps, Panel(), qm::CaptureSettings{});
  ASSERT_EQ(capture.size(), 6u);
  // A and B are tags: r2 1 with themselves.
  EXPECT_EQ(capture[0].tagColumn, 1u);
  EXPECT_EQ(capture[1].tagColumn, 2u);
  EXPECT_EQ(capture[1].r2Pairwise, 1.0);
  EXPECT_TRUE(capture[0].captured);
  // C against A: n 8, x 4 (A = 2), y 2 (C = 2), xy 2: (8*2 - 4*2)^2 /
  // (4*4*2*6) = 64/192 = 1/3; against B: xy 0, (0 - 8)^2 / 192 = 1/3 too:
  // the tie goes to A, the first. The haplotype 21 of (A, B) is r4, r5,
  // exactly C's allele 2: r2 1.
  EXPECT_EQ(capture[2].tagColumn, 1u);
  EXPECT_DOUBLE_EQ(capture[2].r2Pairwise, 1.0 / 3.0);
  EXPECT_TRUE(capture[2].byHaplotype);
  EXPECT_EQ(capture[2].haplotype, (std::vector<uint8_t>{2, 1}));
  EXPECT_DOUBLE_EQ(capture[2].r2Haplotype, 1.0);
  EXPECT_TRUE(capture[2].captured);
  // D over the seven rows called (r7 missing): with A x 3, y 3, xy 1:
  // (7 - 9)^2 / (3*4*3*4) = 4/144; with B the same, so A keeps it. The
  // haplotypes on r0..r6: 11, 12, 21 hold two rows and one of D's allele 2
  // each, (7 - 6)^2 / (2*5*3*4) = 1/120; 22 holds r6 alone and none:
  // (0 - 3)^2 / (1*6*3*4) = 9/72 = 0.125, the best.
  EXPECT_EQ(capture[3].tagColumn, 1u);
  EXPECT_DOUBLE_EQ(capture[3].r2Pairwise, 4.0 / 144.0);
  EXPECT_EQ(capture[3].haplotype, (std::vector<uint8_t>{2, 2}));
  EXPECT_DOUBLE_EQ(capture[3].r2Haplotype, 0.125);
  EXPECT_FALSE(capture[3].captured);
  // F copies A but lies 399 kb away: no tag within 250 kb. E copies C on
  // another chromosome: pairs never cross chromosomes.
  for (size_t c : {4u, 5u}) {
    EXPECT_EQ(capture[c].tagColumn, 0u) << c;
    EXPECT_EQ(capture[c].r2Haplotype, 0.0) << c;
    EXPECT_FALSE(capture[c].captured) << c;
  }

  // The whole chromosome as the window: F finds A (r2 1); E still nothing.
  qm::CaptureSettings whole;
  whole.window.windowSize = 0;
  const std::vector<qm::SnpCapture> wide = qm::Compute_capture(source, kSnps, Panel(), whole);
  EXPECT_EQ(wide[4].tagColumn, 1u);
  EXPECT_DOUBLE_EQ(wide[4].r2Pairwise, 1.0);
  EXPECT_EQ(wide[5].tagColumn, 0u);

  // Rows phased only within blocks: a pair across blocks takes the given
  // estimate, a pair within a block the rows.
  qm::PairSource split = source;
  split.blockOf = {1, 1, 1, 1, 2, 3};
  split.crossBlock = [](uint32_t a, uint32_t b) { return a == 1 && b == 5 ? 0.5 : 0.0; };
  const std::vector<qm::SnpCapture> apart = qm::Compute_capture(split, kSnps, Panel(), whole);
  EXPECT_DOUBLE_EQ(apart[4].r2Pairwise, 0.5);
  EXPECT_DOUBLE_EQ(apart[2].r2Pairwise, 1.0 / 3.0);
}

TEST(SnpCapture, WindowsCountKilobasesOrSnpsAndStopAtTheChromosome) {
  qm::CaptureWindow kb;
  kb.windowSize = 2;
  const std::vector<qm::ColumnSpan> spans = qm::Capture_windows(kSnps, kb);
  // A reaches C (2 kb, the bound is in), not D (3 kb).
  EXPECT_EQ(spans[0].first, 1u);
  EXPECT_EQ(spans[0].last, 3u);
  EXPECT_EQ(spans[3].first, 2u);
  EXPECT_EQ(spans[4].first, 5u);
  EXPECT_EQ(spans[4].last, 5u);
  EXPECT_EQ(spans[5].first, 6u);
  // Without positions the window counts SNPs on each side, still within
  // the chromosome.
  qm::SnpRecords unplaced = kSnps;
  for (qm::SnpRecord& snp : unplaced) snp.position = 0;
  EXPECT_FALSE(qm::Positions_known(unplaced));
  qm::CaptureWindow snps;
  snps.windowSize = 2;
  snps.byPosition = false;
  const std::vector<qm::ColumnSpan> counted = qm::Capture_windows(unplaced, snps);
  EXPECT_EQ(counted[4].first, 3u);
  EXPECT_EQ(counted[4].last, 5u);
  EXPECT_EQ(counted[5].first, 6u);
}

// The bit-plane count against one row at a time, on every pair of a random
// matrix of several words a column with missing and unphased cells.
TEST(SnpCapture, PlaneCountsAgreeWithCountingRowByRow) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> code(0, 9);
  const uint32_t rows = 150, columns = 12;
  qm::AlleleMatrix matrix(rows, columns);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 1; c <= columns; ++c) {
      const int draw = code(generator);
      // Mostly alleles 1 and 2; column 12 is all allele 1.
      matrix.set(r, c, c == columns ? 1 : draw == 0 ? 0 : draw == 1 ? 3 : draw < 6 ? 1 : 2);
    }
  }
  const qm::CapturePlanes planes = qm::Make_capture_planes(matrix, 3);
  for (uint32_t a = 1; a <= columns; ++a) {
    for (uint32_t b = 1; b <= columns; ++b) {
      uint64_t n = 0, x = 0, y = 0, xy = 0;
      for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t u = matrix.cell(r, a), v = matrix.cell(r, b);
        if ((u != 1 && u != 2) || (v != 1 && v != 2)) continue;
        ++n;
        x += u == 2;
        y += v == 2;
        xy += u == 2 && v == 2;
      }
      EXPECT_EQ(qm::Pair_r2(planes, a, b), qm::R2_of_counts(n, x, y, xy)) << a << " " << b;
    }
  }
  EXPECT_EQ(qm::Pair_r2(planes, 1, columns), 0.0);
  EXPECT_DOUBLE_EQ(qm::Pair_r2(planes, 2, 2), 1.0);
}

// The tag haplotypes of a block counted one row at a time, against
// blocks of two tags (few groups), of eight (many groups, more than the rows
// can count by planes), of seventy (more tags than a word holds) and of five
// (groups split tag after tag, with a copy of a tag that no haplotype can
// beat), on a random matrix of several words a column with missing and
// unphased cells.
TEST(SnpCapture, TagHaplotypesAgreeWithCountingRowByRow) {
  std::mt19937 generator(11);
  std::uniform_int_distribution<int> code(0, 19);
  const uint32_t rows = 700, columns = 120;
  qm::AlleleMatrix matrix(rows, columns);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 1; c <= columns; ++c) {
      const int draw = code(generator);
      matrix.set(r, c, draw == 0 ? 0 : draw == 1 ? 3 : draw < 11 ? 1 : 2);
    }
    matrix.set(r, 110, matrix.cell(r, 101));
  }
  qm::SnpRecords snps;
  for (uint32_t c = 1; c <= columns; ++c) {
    snps.push_back({"s" + std::to_string(c), "1", static_cast<int64_t>(c) * 100, "A", "G"});
  }
  qm::CapturePanel panel;
  panel.blocks = {{1, 10}, {11, 25}, {26, 100}, {101, 120}};
  panel.tags = {{3, 7}, {11, 13, 14, 16, 18, 20, 22, 25}, {}, {101, 103, 105, 107, 109}};
  for (uint32_t c = 26; c < 96; ++c) panel.tags[2].push_back(c);
  const qm::CapturePlanes planes = qm::Make_capture_planes(matrix, 2);
  qm::PairSource source;
  source.planes = &planes;
  const std::vector<qm::SnpCapture> capture =
      qm::Compute_capture(source, snps, panel, qm::CaptureSettings{});
  for (size_t b = 0; b < panel.blocks.size(); ++b) {
    const std::vector<uint32_t>& tags = panel.tags[b];
    for (uint32_t c = panel.blocks[b].first; c <= panel.blocks[b].last; ++c) {
      // Groups keyed by their allele digits, in the order of the digits.
      std::map<std::string, std::array<uint64_t, 2>> groups;
      uint64_t n = 0, second = 0;
      for (uint32_t r = 0; r < rows; ++r) {
        std::string key;
        for (const uint32_t t : tags) {
          const uint8_t a = matrix.cell(r, t);
          if (a != 1 && a != 2) break;
          key += static_cast<char>('0' + a);
        }
        if (key.size() != tags.size()) continue;
        groups.emplace(key, std::array<uint64_t, 2>{0, 0});
        const uint8_t v = matrix.cell(r, c);
        if (v != 1 && v != 2) continue;
        ++n;
        second += v == 2;
        ++groups[key][0];
        groups[key][1] += v == 2;
      }
      double best = -1.0;
      std::string bestKey;
      for (const auto& [key, counts] : groups) {
        const double r2 = qm::R2_of_counts(n, counts[0], second, counts[1]);
        if (r2 > best) {
          best = r2;
          bestKey = key;
        }
      }
      const qm::SnpCapture& snp = capture[c - 1];
      if (best > snp.r2Pairwise) {
        EXPECT_TRUE(snp.byHaplotype) << c;
        EXPECT_EQ(snp.r2Haplotype, best) << c;
        std::string digits;
        for (const uint8_t d : snp.haplotype) digits += static_cast<char>('0' + d);
        EXPECT_EQ(digits, bestKey) << c;
      } else {
        EXPECT_FALSE(snp.byHaplotype) << c;
        EXPECT_EQ(snp.r2Haplotype, snp.r2Pairwise) << c;
      }
    }
  }
  // The fixture reaches the cases it is for: haplotypes beat single tags.
  size_t byHaplotype = 0;
  for (const qm::SnpCapture& snp : capture) byHaplotype += snp.byHaplotype;
  EXPECT_GE(byHaplotype, 5u);
  EXPECT_EQ(capture[110 - 1].r2Haplotype, 1.0);
  EXPECT_EQ(capture[110 - 1].tagColumn, 101u);
}

TEST(SnpCapture, SummaryBinsByMinorAlleleFrequency) {
  // Five SNPs at the bins' ends and one below the first bin.
  std::vector<qm::SnpCapture> capture(6);
  const double r2[] = {1.0, 0.8, 0.5, 0.9, 0.79, 0.2};
  for (size_t c = 0; c < capture.size(); ++c) {
    capture[c].r2Pairwise = r2[c] > 0.85 ? r2[c] : 0.1;
    capture[c].r2Haplotype = r2[c];
  }
  const std::vector<float> maf = {0.05f, 0.1f, 0.2f, 0.5f, 0.0999f, 0.03f};
  const qm::CaptureSummary s = qm::Summarize_capture(capture, maf, 0.8, 3);
  EXPECT_EQ(s.snpCount, 6u);
  EXPECT_EQ(s.pairwiseCount, 2u);   // 1.0 and 0.9
  EXPECT_EQ(s.haplotypeCount, 3u);  // and 0.8, at the threshold
  EXPECT_DOUBLE_EQ(s.r2Sum, 1.0 + 0.8 + 0.5 + 0.9 + 0.79 + 0.2);
  EXPECT_EQ(s.bins[0].snpCount, 2u);  // 0.05 and 0.0999
  EXPECT_EQ(s.bins[1].snpCount, 1u);  // 0.1
  EXPECT_EQ(s.bins[2].snpCount, 2u);  // 0.2 and 0.5
  EXPECT_EQ(s.bins[2].pairwiseCount, 1u);
  EXPECT_EQ(s.rareCount, 1u);
  EXPECT_EQ(s.tagCount, 3u);
}

}  // namespace
