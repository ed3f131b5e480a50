// Panel design on small blocks of the bundled CEU haplotypes: with SNPs that
// must be tags and SNPs that never are, the exact search's tags hold every
// required SNP, no ruled-out one, and no smaller set of that kind reaches
// the threshold (every subset of the block is tried); a block that cannot
// reach it gets the best value any allowed set reaches.
#include <gtest/gtest.h>

#include "base/stage_observer.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/panel.h"
#include "support/ceph_data.h"
#include "support/test_support.h"
#include "tags/cover_search.h"
#include "tags/measure_search.h"

namespace {

using qm::PanelChoice;

// The haplotypes that a coverage tag set must tell apart, worked out from
// the digit rows: the distinct patterns of the block (of those that differ
// at barred SNPs only, the heaviest, the first of equal count), heaviest
// first (ties in order of first appearance), up to the first at which their
// running count reaches threshold x rows; none when they never reach it.
std::vector<std::string> Heaviest_patterns(const std::vector<std::string>& rows, uint32_t first,
                                           uint32_t last, const std::vector<uint32_t>& barred,
                                           double threshold) {
  std::vector<std::string> seen;
  std::map<std::string, uint32_t> count;
  for (const std::string& row : rows) {
    const std::string pattern = row.substr(first - 1, last - first + 1);
    if (count[pattern]++ == 0) seen.push_back(pattern);
  }
  // A pattern with its barred SNPs blotted out names its class.
  const auto blotted = [&](std::string pattern) {
    for (uint32_t k : barred) pattern[k] = '*';
    return pattern;
  };
  std::vector<std::string> order;
  for (const std::string& pattern : seen) {
    bool heaviest = true;
    for (const std::string& other : seen) {
      if (other == pattern || blotted(other) != blotted(pattern)) continue;
      const bool before = std::find(seen.begin(), seen.end(), other) <
                          std::find(seen.begin(), seen.end(), pattern);
      if (count[other] > count[pattern] || (count[other] == count[pattern] && before)) {
        heaviest = false;
      }
    }
    if (heaviest) order.push_back(pattern);
  }
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    return count[a] > count[b];
  });
  std::vector<std::string> set;
  uint32_t running = 0;
  for (const std::string& pattern : order) {
    set.push_back(pattern);
    running += count[pattern];
    if (running >= threshold * static_cast<double>(rows.size())) return set;
  }
  return {};
}

// True when the SNPs (columns of the block) tell every two patterns apart.
bool Tells_apart(const std::vector<std::string>& patterns, uint32_t first,
                 const std::vector<uint32_t>& snps) {
  for (size_t x = 0; x < patterns.size(); ++x) {
    for (size_t y = x + 1; y < patterns.size(); ++y) {
      bool differ = false;
      for (uint32_t s : snps) differ = differ || patterns[x][s - first] != patterns[y][s - first];
      if (!differ) return false;
    }
  }
  return true;
}

TEST(Panel, ExactSearchKeepsRequiredTagsAvoidsExcludedAndIsSmallestOnSmallBlocks) {
  qmtest::CephData data;
  if (!qmtest::Load_ceph(data)) GTEST_SKIP() << "bundled CEU data not found";
  const uint32_t n = data.alleles.haplotypeCount();
  const qm::RowWeights weights(n, 1.0f);
  const float threshold = 0.8f;
  // Blocks of eight SNPs along the region.
  const std::vector<uint32_t> starts = {1, 61, 121, 241, 361, 481};
  // Which SNPs of a block (offsets from its first) are required and which
  // are ruled out.
  struct Choice {
    std::vector<uint32_t> forced;
    std::vector<uint32_t> barred;
  };
  const std::vector<Choice> choices = {
      {{3}, {}}, {{0, 4}, {}}, {{}, {1, 2, 3, 5}}, {{7}, {0, 1, 2}}, {{}, {0, 1, 2, 3, 4, 5, 6}}};
  qm::SilentObserver io;
  for (qm::TagCriterion criterion :
       {qm::TagCriterion::kCoverage, qm::TagCriterion::kDiversity, qm::TagCriterion::kRSquare}) {
    for (uint32_t start : starts) {
      const uint32_t first = start, last = start + 7;
      for (const Choice& c : choices) {
        PanelChoice choice;
        for (uint32_t k : c.forced) choice.forcedColumns.push_back(first + k);
        for (uint32_t k : c.barred) choice.barredColumns.push_back(first + k);
        qm::PartitionParams params;
        params.blocks.definition = qm::BlockDefinition::kGabriel;
        params.tags.criterion = criterion;
        params.tags.search = qm::TagSearch::kExact;
        params.tags.tagThreshold = threshold;
        qm::RunResult result;
        result.blocks.push_back({first, last, first, last, {}, 0.0f});
        std::vector<qm::BlockMark> marks;
        std::vector<std::string> notes;
        qm::Apply_panel(data.alleles, weights, params, choice, result, marks, notes);
        std::vector<uint32_t> tags = result.blocks[0].tagColumns;
        std::sort(tags.begin(), tags.end());
        const std::string where = "criterion " + std::to_string(static_cast<int>(criterion)) + ", SNPs " +
                                  std::to_string(first) + "-" + std::to_string(last);
        for (uint32_t s : choice.forcedColumns) {
          EXPECT_TRUE(std::binary_search(tags.begin(), tags.end(), s)) << where << ": " << s;
        }
        for (uint32_t s : choice.barredColumns) {
          EXPECT_FALSE(std::binary_search(tags.begin(), tags.end(), s)) << where << ": " << s;
        }
        // Every allowed subset holding the required SNPs, by brute force.
        const std::vector<std::string> patterns =
            Heaviest_patterns(data.rows, first, last, c.barred, threshold);
        const auto reaches = [&](const std::vector<uint32_t>& set) {
          if (criterion == qm::TagCriterion::kCoverage) return !patterns.empty() && Tells_apart(patterns, first, set);
          return qm::Measure_score(data.alleles, weights, criterion, first, last, set, io) >=
                 threshold;
        };
        size_t smallest = SIZE_MAX;
        for (uint32_t mask = 0; mask < 256; ++mask) {
          std::vector<uint32_t> set;
          bool allowed = true;
          for (uint32_t k = 0; k < 8; ++k) {
            const bool in = (mask >> k) & 1u;
            const bool forced = std::find(c.forced.begin(), c.forced.end(), k) != c.forced.end();
            const bool barred = std::find(c.barred.begin(), c.barred.end(), k) != c.barred.end();
            if ((forced && !in) || (barred && in)) allowed = false;
            if (in) set.push_back(first + k);
          }
          if (allowed && set.size() < smallest && reaches(set)) smallest = set.size();
        }
        if (smallest == SIZE_MAX) {
          // No allowed set reaches the threshold: the block says so, with the
          // value that all allowed SNPs together reach.
          EXPECT_FALSE(marks[0].captured) << where;
          EXPECT_EQ(notes.size(), 1u) << where;
          std::vector<uint32_t> allowed;
          for (uint32_t k = 0; k < 8; ++k) {
            if (std::find(c.barred.begin(), c.barred.end(), k) == c.barred.end()) {
              allowed.push_back(first + k);
            }
          }
          const float best =
              criterion == qm::TagCriterion::kCoverage
                  ? qm::Cover_share(data.alleles, weights, first, last, allowed)
                  : qm::Measure_score(data.alleles, weights, criterion, first, last, allowed, io);
          EXPECT_EQ(result.blocks[0].reached, best) << where;
        } else {
          EXPECT_TRUE(marks[0].captured) << where;
          EXPECT_TRUE(reaches(tags)) << where;
          EXPECT_EQ(tags.size(), smallest) << where;
        }
      }
    }
  }
}

}  // namespace
