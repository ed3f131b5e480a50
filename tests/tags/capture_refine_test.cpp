#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/run_result.h"
#include "tag_fixtures.h"
#include "tags/capture_pass.h"
#include "tags/capture_refine.h"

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

// Blocks of the sizes given, in column order, SNPs 1 kb apart.
RunResult Blocks_of(const std::vector<uint32_t>& sizes) {
  RunResult result;
  uint32_t column = 1;
  for (const uint32_t size : sizes) {
    BlockResult block;
    block.firstColumn = column;
    block.lastColumn = column + size - 1;
    result.blocks.push_back(block);
    for (uint32_t k = 0; k < size; ++k, ++column) {
      result.snps.push_back(SnpRecord{"rs" + std::to_string(column), "1", 1000 * static_cast<int64_t>(column), "A", "C"});
    }
  }
  return result;
}

// The capture rule worked out plainly: r square in double from the 0/1
// columns; a SNP is captured by a tag of its block, by the indicator of a
// haplotype of its block's tags, or by a tag of another block within the
// window (columns, as Blocks_of places them 1 kb apart).
struct PlainCapture {
  std::vector<std::vector<int>> x;  // x[j][r]: 1 when row r carries allele 1 at column j + 1
  double threshold;
  uint32_t windowSnps;              // columns a tag of another block reaches on either side

  static double R2(const std::vector<int>& a, const std::vector<int>& b) { return Plain_r2(a, b); }
  // Per column (entry c - 1): captured by the panel.
  std::vector<bool> Captured(const RunResult& result, const std::vector<Columns>& tags) const {
    const double least = threshold * (1.0 - 4.0 / 16777216.0);
    std::vector<bool> captured(x.size(), false);
    for (size_t b = 0; b < result.blocks.size(); ++b) {
      const BlockResult& block = result.blocks[b];
      std::map<std::vector<int>, std::vector<int>> classes;
      for (size_t r = 0; r < x[0].size(); ++r) {
        std::vector<int> key;
        for (const uint32_t t : tags[b]) key.push_back(x[t - 1][r]);
        auto& indicator = classes[key];
        indicator.resize(x[0].size(), 0);
        indicator[r] = 1;
      }
      for (uint32_t s = block.firstColumn; s <= block.lastColumn; ++s) {
        bool done = false;
        for (const uint32_t t : tags[b]) done = done || R2(x[s - 1], x[t - 1]) >= least;
        for (const auto& [key, indicator] : classes) done = done || R2(x[s - 1], indicator) >= least;
        for (size_t other = 0; other < result.blocks.size(); ++other) {
          if (other == b) continue;
          for (const uint32_t t : tags[other]) {
            const uint32_t apart = t > s ? t - s : s - t;
            done = done || (apart <= windowSnps && R2(x[s - 1], x[t - 1]) >= least);
          }
        }
        captured[s - 1] = done || std::count(x[s - 1].begin(), x[s - 1].end(), 1) == 0 ||
                          std::count(x[s - 1].begin(), x[s - 1].end(), 0) == 0;
      }
    }
    return captured;
  }
};

std::vector<Columns> Tags_of(const RunResult& result) {
  std::vector<Columns> tags;
  for (const BlockResult& block : result.blocks) tags.push_back(block.tagColumns);
  return tags;
}

TEST(CaptureRefine, OneSnpTakesThePlaceOfTwoTagsOfOtherBlocks) {
  // Three one-SNP blocks, threshold 0.6. SNP 2 reaches r2 2/3 with SNP 1
  // ((10 x 5 - 6 x 5)^2 / (6 x 4 x 5 x 5)) and with SNP 3 ((40 - 20)^2 /
  // (5 x 5 x 4 x 6)); SNPs 1 and 3 only (40 - 24)^2 / (6 x 4 x 4 x 6) =
  // 4/9. Block by block SNP 1 is tagged first, which captures SNP 2, and
  // SNP 3 then needs a tag of its own; SNP 2 alone captures all three.
  const AlleleMatrix matrix = Columns_matrix({"1111100001", "1111100000", "0111100000"});
  const CapturePlanes planes = Make_capture_planes(matrix, 1);
  const CaptureRows rows = Capture_rows_of(planes);
  CapturePassParams params;
  params.threshold = 0.6f;
  RunResult result = Blocks_of({1, 1, 1});
  params.windows = Capture_windows(result.snps, CaptureWindow{250, true});
  params.refine = false;
  Capture_tags(rows, params, result);
  EXPECT_EQ(result.tagTotal, 2u);
  params.refine = true;
  const CaptureOutcome outcome = Capture_tags(rows, params, result);
  EXPECT_EQ(Tags_of(result), (std::vector<Columns>{{}, {2}, {}}));
  EXPECT_EQ(outcome.refineSaved, 1u);
  for (const BlockResult& block : result.blocks) EXPECT_EQ(block.reached, 1.0f);
  // Barred, SNP 2 cannot stand in: the pass's two tags stay.
  params.barred = {2};
  Capture_tags(rows, params, result);
  EXPECT_EQ(result.tagTotal, 2u);
  // Forced, SNP 3 stays a tag: SNP 2 could only take SNP 1's place, one
  // for one, which saves nothing.
  params.barred.clear();
  params.forced = {3};
  Capture_tags(rows, params, result);
  EXPECT_EQ(result.tagTotal, 2u);
  EXPECT_EQ(result.blocks[2].tagColumns, (Columns{3}));
}

// A region drawn from a few founder haplotypes with a switch of founder
// now and then along it, so that LD reaches across the blocks cut into it.
std::vector<std::string> Random_region(std::mt19937& random, uint32_t rows, uint32_t snps) {
  const uint32_t founders = 3 + random() % 4;
  std::vector<std::string> founderRows(founders, std::string(snps, '0'));
  for (auto& row : founderRows) {
    for (auto& cell : row) cell = random() % 2 ? '1' : '0';
  }
  std::vector<std::string> columns(snps, std::string(rows, '0'));
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t from = random() % founders;
    for (uint32_t j = 0; j < snps; ++j) {
      if (random() % 8 == 0) from = random() % founders;
      char cell = founderRows[from][j];
      if (random() % 30 == 0) cell = cell == '1' ? '0' : '1';
      columns[j][r] = cell;
    }
  }
  return columns;
}

TEST(CaptureRefine, NeverLargerAndEverySnpStaysCapturedOnRandomRegions) {
  std::mt19937 random(2027);
  uint32_t savedSomewhere = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const uint32_t rowCount = 20 + random() % 40;
    std::vector<uint32_t> sizes;
    uint32_t snpCount = 0;
    while (snpCount < 30) {
      sizes.push_back(1 + random() % 9);
      snpCount += sizes.back();
    }
    const std::vector<std::string> snps = Random_region(random, rowCount, snpCount);
    const AlleleMatrix matrix = Columns_matrix(snps);
    const CapturePlanes planes = Make_capture_planes(matrix, 1);
    const CaptureRows rows = Capture_rows_of(planes);
    PlainCapture plain{{}, trial % 2 ? 0.8 : 0.5, trial % 3 == 0 ? 3u : 250u};
    for (const std::string& snp : snps) {
      std::vector<int> column;
      for (const char cell : snp) column.push_back(cell == '1' ? 1 : 0);
      plain.x.push_back(column);
    }
    CapturePassParams params;
    params.threshold = static_cast<float>(plain.threshold);
    RunResult result = Blocks_of(sizes);
    params.windows = Capture_windows(result.snps, CaptureWindow{plain.windowSnps, true});
    if (trial % 4 == 1) params.forced = {2, snpCount - 1};
    if (trial % 4 == 2) params.barred = {1, 5, 9};
    params.refine = false;
    Capture_tags(rows, params, result);
    const uint32_t passTotal = result.tagTotal;
    const std::vector<bool> passCaptured = plain.Captured(result, Tags_of(result));
    params.refine = true;
    const CaptureOutcome outcome = Capture_tags(rows, params, result);
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_LE(result.tagTotal, passTotal);
    EXPECT_EQ(outcome.refineSaved, passTotal - result.tagTotal);
    savedSomewhere += outcome.refineSaved;
    const std::vector<bool> captured = plain.Captured(result, Tags_of(result));
    for (uint32_t c = 1; c <= snpCount; ++c) {
      if (passCaptured[c - 1]) {
        EXPECT_TRUE(captured[c - 1]) << "SNP " << c;
      }
    }
    std::vector<uint32_t> all;
    for (const BlockResult& block : result.blocks) {
      EXPECT_TRUE(std::is_sorted(block.tagColumns.begin(), block.tagColumns.end()));
      for (const uint32_t t : block.tagColumns) {
        EXPECT_TRUE(t >= block.firstColumn && t <= block.lastColumn);
        all.push_back(t);
      }
    }
    for (const uint32_t c : params.forced) EXPECT_TRUE(std::count(all.begin(), all.end(), c)) << c;
    for (const uint32_t c : params.barred) EXPECT_FALSE(std::count(all.begin(), all.end(), c)) << c;
  }
  // The look must save tags somewhere, or the test shows nothing.
  EXPECT_GT(savedSomewhere, 0u);
}

}  // namespace
}  // namespace qm
