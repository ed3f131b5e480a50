#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/console.h"
#include "impute/window_candidates.h"
#include "impute/window_fill.h"

namespace qm {
namespace {

// Rows copied from a few founders with some cells changed, missing (0) or
// of unknown phase (3, on both rows of a pair), so that windows are decided
// and rows agree in groups, as in real haplotypes.
AlleleMatrix Noisy_matrix(uint32_t rows, uint32_t columns, double missingRate, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::vector<uint8_t>> founders(4, std::vector<uint8_t>(columns));
  for (auto& founder : founders) {
    for (uint8_t& code : founder) code = unit(random) < 0.5 ? kAllele1 : kAllele2;
  }
  AlleleMatrix matrix(rows, columns);
  for (uint32_t r = 0; r < rows; ++r) {
    const auto& founder = founders[random() % founders.size()];
    for (uint32_t j = 1; j <= columns; ++j) {
      uint8_t code = founder[j - 1];
      if (unit(random) < 0.05) code = code == kAllele1 ? kAllele2 : kAllele1;
      if (unit(random) < missingRate) code = kMissingAllele;
      matrix.set(r, j, code);
    }
  }
  for (uint32_t r = 0; r + 1 < rows; r += 2) {
    for (uint32_t j = 1; j <= columns; ++j) {
      if (unit(random) < missingRate / 2) {
        matrix.set(r, j, kUnphasedAllele);
        matrix.set(r + 1, j, kUnphasedAllele);
      }
    }
  }
  return matrix;
}

// The fill-in as its rule reads, cell by cell with the row lists of each
// column: what the side-by-side fill-in must equal, draws and messages alike.
std::string Fill_by_rule(const AlleleMatrix& read, AlleleMatrix& working, uint32_t W) {
  std::ostringstream out;
  for (uint32_t j = 1; j <= read.snpCount(); ++j) {
    std::vector<uint32_t> missing, rows1, rows2;
    for (uint32_t r = 0; r < read.haplotypeCount(); ++r) {
      const uint8_t code = read.cell(r, j);
      if (code == kMissingAllele || code == kUnphasedAllele) missing.push_back(r);
      if (code == kAllele1) rows1.push_back(r);
      if (code == kAllele2) rows2.push_back(r);
    }
    bool pending = false;
    for (size_t i = 0; i < missing.size(); ++i) {
      const uint32_t r = missing[i];
      if (pending) {
        working.set(r, j, working.cell(r - 1, j) == kAllele1 ? kAllele2 : kAllele1);
        pending = false;
        continue;
      }
      pending = read.cell(r, j) == kUnphasedAllele && i + 1 < missing.size();
      const std::vector<uint32_t> neighbours = Find_window(read, r, j, W);
      uint32_t width = W;
      if (neighbours.size() < W) {
        out << "too large w for this haplotype!\n";
        width = static_cast<uint32_t>(neighbours.size());
      }
      Draw_allele(working, r, j, Window_probability(read, r, neighbours, width, rows1, rows2));
    }
  }
  return out.str();
}

// Every missing cell of matrices whose rows end inside, at and past the
// 32-row and 64-row words, for narrow and wide windows and many missing cells: the
// packed and the plane estimates are the row-by-row one, bit for bit.
TEST(WindowCandidates, PackedEstimateEqualsTheRowByRowOne) {
  for (const uint32_t rows : {1u, 2u, 31u, 32u, 33u, 63u, 64u, 65u, 70u, 129u}) {
    for (const double missingRate : {0.02, 0.2}) {
      const AlleleMatrix read = Noisy_matrix(rows, 24, missingRate, rows * 7 + 1);
      const WindowPlanes planes = Make_window_planes(read);
      for (const uint32_t W : {1u, 3u, 4u, 10u}) {
        for (uint32_t j = 1; j <= read.snpCount(); ++j) {
          std::vector<uint32_t> rows1, rows2;
          for (uint32_t r = 0; r < rows; ++r) {
            if (read.cell(r, j) == kAllele1) rows1.push_back(r);
            if (read.cell(r, j) == kAllele2) rows2.push_back(r);
          }
          for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t code = read.cell(r, j);
            if (code != kMissingAllele && code != kUnphasedAllele) continue;
            const std::vector<uint32_t> neighbours = Find_window(read, r, j, W);
            const uint32_t width = std::min<uint32_t>(W, static_cast<uint32_t>(neighbours.size()));
            const float expected = Window_probability(read, r, neighbours, width, rows1, rows2);
            ASSERT_EQ(Packed_window_probability(read, r, j, neighbours, width), expected)
                << rows << " rows, W " << W << ", cell " << r << "," << j;
            ASSERT_EQ(Plane_window_probability(read, planes, r, j, neighbours, width), expected)
                << "planes: " << rows << " rows, W " << W << ", cell " << r << "," << j;
            // Narrower windows over the same neighbours (more than twice
            // their width) too.
            if (width > 1) {
              ASSERT_EQ(Plane_window_probability(read, planes, r, j, neighbours, width / 2),
                        Window_probability(read, r, neighbours, width / 2, rows1, rows2))
                  << "planes, half width: " << rows << " rows, W " << W << ", cell " << r << "," << j;
            }
          }
        }
      }
    }
  }
}

// The fill-in on one thread and on several fills the same alleles as the
// rule worked cell by cell, with the same messages: the estimates made side
// by side leave the order of the draws as it was.
TEST(WindowCandidates, FillOnAnyThreadCountDrawsAsTheRule) {
  AlleleMatrix read = Noisy_matrix(150, 60, 0.08, 11);
  // A row known at two SNPs only: its alleles have too few known neighbours.
  for (uint32_t j = 1; j <= read.snpCount(); ++j) {
    if (j != 9 && j != 40) read.set(7, j, kMissingAllele);
  }
  Reset_next_random();
  AlleleMatrix expected = read;
  const std::string expectedOut = Fill_by_rule(read, expected, 4);
  ASSERT_NE(expectedOut, "");  // some alleles lack known neighbours
  for (const unsigned threads : {1u, 3u, 8u}) {
    Reset_next_random();
    AlleleMatrix working = read;
    std::istringstream in;
    std::ostringstream out, err;
    Console io(in, out, err);
    ConsoleObserver observer(io);
    ASSERT_TRUE(Fill_window(read, working, 4, observer, threads));
    EXPECT_TRUE(working == expected) << threads << " threads";
    EXPECT_EQ(out.str(), expectedOut) << threads << " threads";
  }
}

}  // namespace
}  // namespace qm
