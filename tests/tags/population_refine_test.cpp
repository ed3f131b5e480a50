#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/run_result.h"
#include "tag_fixtures.h"
#include "tags/population_refine.h"

namespace qm {
namespace {

using Columns = std::vector<uint32_t>;

// A matrix whose column j (1-based) carries allele 1 on the rows marked '1'
// of snps[j - 1] and allele 2 elsewhere.
AlleleMatrix Columns_matrix(const std::vector<std::string>& snps) {
  std::vector<std::string> rows(snps[0].size(), std::string(snps.size(), '2'));
  for (size_t j = 0; j < snps.size(); ++j) {
    for (size_t r = 0; r < snps[j].size(); ++r) rows[r][j] = snps[j][r] == '1' ? '1' : '2';
  }
  return Matrix_of(rows);
}

// A population over run columns 1..columns.size() (one string of its rows
// each, SNPs 1 kb apart), common where common marks them (all when empty).
PopulationView View_of(const std::vector<std::string>& columns, std::vector<bool> common = {}) {
  if (common.empty()) common.assign(columns.size(), true);
  PopulationView view;
  std::vector<std::string> mine;
  view.viewColumn.assign(columns.size(), 0);
  for (uint32_t j = 0; j < columns.size(); ++j) {
    if (!common[j]) continue;
    mine.push_back(columns[j]);
    view.runColumn.push_back(j + 1);
    view.viewColumn[j] = static_cast<uint32_t>(mine.size());
    view.snps.push_back(SnpRecord{"rs" + std::to_string(j + 1), "1", 1000 * static_cast<int64_t>(j + 1), "A", "C"});
  }
  view.matrix = Columns_matrix(mine);
  view.weights.assign(view.matrix.haplotypeCount(), 1.0f);
  view.planes = std::make_shared<const CapturePlanes>(Make_capture_planes(view.matrix, 1));
  view.rows = Capture_rows_of(*view.planes);
  return view;
}

// Blocks of the sizes given, in column order, with the tags given.
RunResult Blocks_of(const std::vector<uint32_t>& sizes, const std::vector<Columns>& tags) {
  RunResult result;
  uint32_t column = 1;
  for (size_t b = 0; b < sizes.size(); ++b) {
    BlockResult block;
    block.firstColumn = column;
    block.lastColumn = column + sizes[b] - 1;
    block.tagColumns = tags[b];
    result.tagTotal += static_cast<uint32_t>(tags[b].size());
    result.blocks.push_back(block);
    column += sizes[b];
  }
  return result;
}

std::vector<Columns> Tags_of(const RunResult& result) {
  std::vector<Columns> tags;
  for (const BlockResult& block : result.blocks) tags.push_back(block.tagColumns);
  return tags;
}

// The joint capture rule worked out plainly, in one population: r square
// in double from its 0/1 columns; a SNP common there is captured by a tag
// of its block, by the indicator of a haplotype of its block's tags (those
// common there), or by a tag of another block at most windowKb away (SNPs
// 1 kb apart).
struct PlainCapture {
  std::vector<std::vector<int>> x;  // x[j][r]: 1 when row r carries allele 1 at run column j + 1
  std::vector<bool> common;         // common[j]: run column j + 1 is common in the population
  double threshold;                 // r square to reach
  uint32_t windowKb;                // reach of a tag of another block

  static double R2(const std::vector<int>& a, const std::vector<int>& b) { return Plain_r2(a, b); }
  // Per run column (entry c - 1): common here and captured by the panel.
  std::vector<bool> Captured(const RunResult& result, const std::vector<Columns>& tags) const {
    const double least = threshold * (1.0 - 4.0 / 16777216.0);
    std::vector<bool> captured(x.size(), false);
    for (size_t b = 0; b < result.blocks.size(); ++b) {
      const BlockResult& block = result.blocks[b];
      std::map<std::vector<int>, std::vector<int>> classes;
      for (size_t r = 0; r < x[0].size(); ++r) {
        std::vector<int> key;
        for (const uint32_t t : tags[b]) {
          if (common[t - 1]) key.push_back(x[t - 1][r]);
        }
        auto& indicator = classes[key];
        indicator.resize(x[0].size(), 0);
        indicator[r] = 1;
      }
      for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) {
        if (!common[s - 1]) continue;
        bool done = false;
        for (const uint32_t t : tags[b]) done = done || (common[t - 1] && R2(x[s - 1], x[t - 1]) >= least);
        for (const auto& [key, indicator] : classes) done = done || R2(x[s - 1], indicator) >= least;
        for (size_t other = 0; other < result.blocks.size(); ++other) {
          if (other == b) continue;
          for (const uint32_t t : tags[other]) {
            const uint32_t apart = t > s ? t - s : s - t;
            done = done || (common[t - 1] && apart <= windowKb && R2(x[s - 1], x[t - 1]) >= least);
          }
        }
        captured[s - 1] = done;
      }
    }
    return captured;
  }
};

// Three one-SNP blocks, threshold 0.6. In population A, SNP 2 reaches r2
// 2/3 with SNP 1 ((10 x 5 - 6 x 5)^2 / (6 x 4 x 5 x 5)) and with SNP 3
// ((40 - 20)^2 / (5 x 5 x 4 x 6)), while SNPs 1 and 3 reach only
// (40 - 24)^2 / (6 x 4 x 4 x 6) = 4/9. In population B SNPs 1 and 2 are
// alike (r2 1) and SNP 3 is independent of both (10 x 2 - 5 x 4 = 0).
const std::vector<std::string> kA = {"1111100001", "1111100000", "0111100000"};
const std::vector<std::string> kB = {"1111100000", "1111100000", "1100011000"};

TEST(PopulationRefine, OneSnpTakesThePlaceOfTwoTagsWhenEveryPopulationAgrees) {
  // Two populations alike: SNP 2 alone captures all three SNPs in both.
  const std::vector<PopulationView> views = {View_of(kA), View_of(kA)};
  PopulationRefineParams params;
  params.threshold = 0.6f;
  RunResult result = Blocks_of({1, 1, 1}, {{1}, {}, {3}});
  EXPECT_EQ(Refine_population_tags(views, params, result), 1u);
  EXPECT_EQ(Tags_of(result), (std::vector<Columns>{{}, {2}, {}}));
  EXPECT_EQ(result.tagTotal, 1u);
  // Barred, SNP 2 cannot stand in; forced, SNP 3 stays (one for one saves nothing).
  const std::vector<uint32_t> two = {2}, three = {3};
  for (const bool bar : {true, false}) {
    RunResult again = Blocks_of({1, 1, 1}, {{1}, {}, {3}});
    (bar ? params.barred : params.forced) = bar ? two : three;
    EXPECT_EQ(Refine_population_tags(views, params, again), 0u);
    EXPECT_EQ(again.tagTotal, 2u);
    EXPECT_EQ(again.blocks[2].tagColumns, (Columns{3}));
    params.barred = {};
    params.forced = {};
  }
}

TEST(PopulationRefine, ASavingOfOnePopulationIsRefusedWhenAnotherLosesACapture) {
  PopulationRefineParams params;
  params.threshold = 0.6f;
  // A alone saves a tag, as above.
  RunResult alone = Blocks_of({1, 1, 1}, {{1}, {}, {3}});
  EXPECT_EQ(Refine_population_tags({View_of(kA)}, params, alone), 1u);
  // With B, only SNP 3 captures SNP 3 there: it stays, and two tags stay.
  const std::vector<PopulationView> views = {View_of(kA), View_of(kB)};
  RunResult joint = Blocks_of({1, 1, 1}, {{1}, {}, {3}});
  EXPECT_EQ(Refine_population_tags(views, params, joint), 0u);
  EXPECT_EQ(joint.tagTotal, 2u);
  EXPECT_EQ(joint.blocks[2].tagColumns, (Columns{3}));
  // A SNP rare in B (not in its view) needs nothing there: with SNP 3
  // rare in B, the saving of A is kept.
  const std::vector<PopulationView> rare = {View_of(kA), View_of(kB, {true, true, false})};
  RunResult kept = Blocks_of({1, 1, 1}, {{1}, {}, {3}});
  EXPECT_EQ(Refine_population_tags(rare, params, kept), 1u);
  EXPECT_EQ(Tags_of(kept), (std::vector<Columns>{{}, {2}, {}}));
}

// A region of each population drawn from founder haplotypes, some shared
// by all populations and some of its own, a switch of founder now and then.
std::vector<std::vector<std::string>> Random_populations(std::mt19937& random, uint32_t populations,
                                                         uint32_t rows, uint32_t snps) {
  const uint32_t founders = 3 + random() % 4;
  std::vector<std::string> shared(founders, std::string(snps, '0'));
  for (auto& row : shared) {
    for (auto& cell : row) cell = random() % 2 ? '1' : '0';
  }
  std::vector<std::vector<std::string>> all;
  for (uint32_t p = 0; p < populations; ++p) {
    std::vector<std::string> pool = shared;
    pool.resize(founders - 1);
    for (uint32_t k = 0; k < 1 + random() % 2; ++k) {
      std::string own(snps, '0');
      for (auto& cell : own) cell = random() % 2 ? '1' : '0';
      pool.push_back(own);
    }
    std::vector<std::string> columns(snps, std::string(rows, '0'));
    for (uint32_t r = 0; r < rows; ++r) {
      uint32_t from = random() % pool.size();
      for (uint32_t j = 0; j < snps; ++j) {
        if (random() % 8 == 0) from = random() % pool.size();
        char cell = pool[from][j];
        if (random() % 30 == 0) cell = cell == '1' ? '0' : '1';
        columns[j][r] = cell;
      }
    }
    all.push_back(columns);
  }
  return all;
}

TEST(PopulationRefine, NeverLargerEveryCaptureKeptInEveryPopulationOnRandomRegions) {
  std::mt19937 random(35);
  uint32_t savedSomewhere = 0;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const uint32_t populations = 2 + random() % 2;
    std::vector<uint32_t> sizes;
    uint32_t snpCount = 0;
    while (snpCount < 30) {
      sizes.push_back(1 + random() % 9);
      snpCount += sizes.back();
    }
    const auto data = Random_populations(random, populations, 16 + random() % 30, snpCount);
    PopulationRefineParams params;
    params.threshold = trial % 2 ? 0.8f : 0.5f;
    params.captureKb = trial % 3 == 0 ? 3 : 250;
    const std::vector<uint32_t> forced = {2, snpCount - 1}, barred = {1, 5, 9};
    if (trial % 4 == 1) params.forced = forced;
    if (trial % 4 == 2) params.barred = barred;
    std::vector<PopulationView> views;
    std::vector<PlainCapture> plains;
    for (uint32_t p = 0; p < populations; ++p) {
      std::vector<bool> common(snpCount, true);
      for (uint32_t j = 0; j < snpCount; ++j) common[j] = p == 0 || random() % 6 != 0;
      views.push_back(View_of(data[p], common));
      PlainCapture plain{{}, common, params.threshold, params.captureKb};
      for (const std::string& snp : data[p]) {
        std::vector<int> column;
        for (const char cell : snp) column.push_back(cell == '1' ? 1 : 0);
        plain.x.push_back(column);
      }
      plains.push_back(plain);
    }
    // The given panel: the forced columns and about half the others, none barred.
    std::vector<Columns> tags;
    uint32_t column = 1;
    for (const uint32_t size : sizes) {
      tags.emplace_back();
      for (uint32_t k = 0; k < size; ++k, ++column) {
        const bool isForced = std::count(params.forced.begin(), params.forced.end(), column) != 0;
        const bool isBarred = std::count(params.barred.begin(), params.barred.end(), column) != 0;
        if (isForced || (!isBarred && random() % 2)) tags.back().push_back(column);
      }
    }
    RunResult result = Blocks_of(sizes, tags);
    const uint32_t given = result.tagTotal;
    std::vector<std::vector<bool>> before;
    for (const PlainCapture& plain : plains) before.push_back(plain.Captured(result, tags));
    RunResult threaded = result;
    const uint32_t saved = Refine_population_tags(views, params, result);
    params.threadCount = 4;
    Refine_population_tags(views, params, threaded);
    EXPECT_EQ(Tags_of(threaded), Tags_of(result));
    EXPECT_EQ(result.tagTotal, given - saved);
    savedSomewhere += saved;
    for (uint32_t p = 0; p < populations; ++p) {
      const std::vector<bool> after = plains[p].Captured(result, Tags_of(result));
      for (uint32_t c = 1; c <= snpCount; ++c) {
        if (before[p][c - 1]) {
          EXPECT_TRUE(after[c - 1]) << "population " << p << " SNP " << c;
        }
      }
    }
    std::vector<uint32_t> all;
    uint32_t total = 0;
    for (const BlockResult& block : result.blocks) {
      EXPECT_TRUE(std::is_sorted(block.tagColumns.begin(), block.tagColumns.end()));
      for (const uint32_t t : block.tagColumns) {
        EXPECT_TRUE(t >= block.firstColumn && t <= block.lastColumn);
        all.push_back(t);
      }
      total += static_cast<uint32_t>(block.tagColumns.size());
    }
    EXPECT_EQ(total, result.tagTotal);
    for (const uint32_t c : params.forced) EXPECT_TRUE(std::count(all.begin(), all.end(), c)) << c;
    for (const uint32_t c : params.barred) EXPECT_FALSE(std::count(all.begin(), all.end(), c)) << c;
  }
  // The look must save tags somewhere, or the test shows nothing.
  EXPECT_GT(savedSomewhere, 0u);
}

}  // namespace
}  // namespace qm
