#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>

#include "tag_fixtures.h"
#include "tags/measure_search.h"

namespace qm {
namespace {

using Rows = std::vector<uint32_t>;
using Tags = std::vector<int32_t>;


// The scores written out row by row, straight from their definitions, to
// check the search's own evaluation (which works on row patterns).
struct Reference {
  const AlleleMatrix& matrix;
  const RowWeights& weights;
  Rows rows;
  uint32_t first;
  uint32_t last;

  // Each row joins the first group whose first row matches at every chosen SNP.
  std::vector<Rows> Groups(const Rows& chosen) const {
    std::vector<Rows> groups;
    for (uint32_t r : rows) {
      bool placed = false;
      for (Rows& group : groups) {
        bool same = true;
        for (uint32_t s : chosen) same = same && matrix.cell(group[0], s) == matrix.cell(r, s);
        if (same) {
          group.push_back(r);
          placed = true;
          break;
        }
      }
      if (!placed) groups.push_back({r});
    }
    return groups;
  }

  float Diversity_left(const Rows& chosen) const {
    const std::vector<Rows> groups = Groups(chosen);
    if (groups.size() == rows.size()) return 0.0f;
    double sum = 0.0;
    for (const Rows& group : groups) {
      for (size_t x = 0; x < group.size(); ++x) {
        for (size_t y = x + 1; y < group.size(); ++y) {
          int d = 0;
          for (uint32_t s = first; s <= last; ++s) d += std::abs(matrix.cell(group[x], s) - matrix.cell(group[y], s));
          const float term = (weights[group[x]] * weights[group[y]]) * static_cast<float>(d);
          sum += term;
        }
      }
    }
    return static_cast<float>(sum);
  }

  std::vector<float> Minor_freq() const {
    float total = 0.0f;
    for (uint32_t r : rows) total += weights[r];
    std::vector<float> freq;
    for (uint32_t s = first; s <= last; ++s) {
      float ones = 0.0f;
      for (uint32_t r : rows) {
        if (matrix.cell(r, s) == 1) ones += weights[r];
      }
      const float e = ones / total;
      freq.push_back(std::min(e, 1.0f - e));
    }
    return freq;
  }

  float Rsquare_sum(const Rows& chosen) const {
    const float n = static_cast<float>(rows.size());
    const std::vector<Rows> groups = Groups(chosen);
    const std::vector<float> freq = Minor_freq();
    float sum = 0.0f;
    for (uint32_t s = first; s <= last; ++s) {
      const float v = freq[s - first];
      if (!(v >= 0.0001 && v <= 0.9999)) continue;
      float inner = 0.0f;
      for (const Rows& group : groups) {
        const float share = static_cast<float>(group.size()) / n;
        float onesWeight = 0.0f;
        for (uint32_t r : group) {
          if (matrix.cell(r, s) == 1) onesWeight += weights[r];
        }
        const float ones = onesWeight / n;
        inner += ones * (share - ones) / share;
      }
      sum += v * (1.0f - v) * (1.0f - inner / v / (1.0f - v));
    }
    return sum;
  }

  // The score of a set of SNPs; rootCandidates make the r-square norm.
  float Score(TagCriterion criterion, const Rows& chosen, const Rows& rootCandidates) const {
    if (criterion == kRsquare) return Rsquare_sum(chosen) / Rsquare_sum(rootCandidates);
    return 1.0f - Diversity_left(chosen) / Diversity_left({});
  }
};

// The reference answer: the whole tree walked in the order the search builds
// it, without pruning; the first accepted node built among those with the
// fewest SNPs.
struct MeasureWalk {
  SearchContext& context;
  const Reference& reference;
  TagCriterion criterion;
  Rows rootCandidates;
  float threshold;
  bool found = false;
  Rows best;

  void Expand(const SearchNode& parent) {
    std::vector<std::unique_ptr<SearchNode>> open;
    for (uint32_t J = parent.candidateCount; J-- > 0;) {
      std::unique_ptr<SearchNode> child = Make_child(context, parent, J);
      if (reference.Score(criterion, child->chosen, rootCandidates) >= threshold) {
        if (!found || child->chosen.size() < best.size()) {
          found = true;
          best = child->chosen;
        }
      } else if (child->candidateCount > 0) {
        Sort_candidates(context, *child);
        open.push_back(std::move(child));
      }
    }
    for (auto node = open.rbegin(); node != open.rend(); ++node) Expand(**node);
  }
};

std::optional<Rows> Reference_measure(const AlleleMatrix& matrix, TagCriterion criterion,
                                      const RowWeights& weights,
                                      uint32_t width, float threshold) {
  const Reference reference{matrix, weights, All_rows(static_cast<uint32_t>(weights.size())), 1, width};
  TestConsole io;
  SearchContext context = Make_search_context(matrix, weights, 1, width, reference.rows, io.observer);
  SearchNode root;
  Find_candidates(context, root);
  if (root.candidateCount == 0) return Rows{};
  Group_rows(context, root);
  const Rows rootCandidates = root.candidates;
  if (reference.Score(criterion, {}, rootCandidates) >= threshold) return Rows{};
  Sort_candidates(context, root);
  MeasureWalk walk{context, reference, criterion, rootCandidates, threshold, false, {}};
  walk.Expand(root);
  if (!walk.found) return std::nullopt;
  return walk.best;
}

//                        SNP 12
const std::vector<std::string> kSquare = {"11", "12", "21", "22"};

TEST(MeasureSearch, ScoresOfAHandWorkedBlock) {
  const AlleleMatrix matrix = Matrix_of(kSquare);
  const RowWeights weights(4, 1.0f);
  TestConsole io;
  SearchContext context = Make_search_context(matrix, weights, 1, 2, All_rows(4), io.observer);
  SearchNode node;
  Group_rows(context, node);
  // Pair distances 1, 1, 2, 2, 1, 1 inside the one group.
  EXPECT_EQ(Diversity_left(context, node), 8.0f);
  node.chosen = {1};  // groups {11, 12} and {21, 22}: one pair at distance 1 in each
  Group_rows(context, node);
  EXPECT_EQ(Diversity_left(context, node), 2.0f);
  const std::vector<float> freq = Minor_frequencies(context);
  EXPECT_EQ(freq, std::vector<float>({0.5f, 0.5f}));
  // SNP 1 is explained fully (0.25 x 1), SNP 2 not at all (0.25 x 0).
  EXPECT_EQ(Rsquare_sum(context, node, freq), 0.25f);
  node.chosen = {1, 2};
  Group_rows(context, node);
  EXPECT_EQ(Diversity_left(context, node), 0.0f);
  EXPECT_EQ(Rsquare_sum(context, node, freq), 0.5f);
}

TEST(MeasureSearch, ThresholdsDecideTheTagSet) {
  struct Case { TagCriterion criterion; float threshold; Tags tags; Tags greedyTags; };
  const Case cases[] = {
      // One SNP scores exactly 0.75 (diversity) or 0.5 (r square): accepted.
      // Both SNPs score the same; branch and bound builds the worse-ranked
      // SNP 2 first and keeps it, greedy builds only the best-ranked SNP 1.
      {kDiversity, 0.75f, {2}, {1}},
      {kRsquare, 0.5f, {2}, {1}},
      // Just above: both SNPs are needed, along the best-ranked path.
      {kDiversity, 0.76f, {1, 2}, {1, 2}},
      {kRsquare, 0.51f, {1, 2}, {1, 2}},
      // The empty set scores 0 under diversity.
      {kDiversity, 0.0f, {}, {}},
      {kDiversity, -1.0f, {}, {}},
  };
  for (const Case& c : cases) {
    for (TagSearch search : {kExact, kGreedy}) {
      const AlleleMatrix matrix = Matrix_of(kSquare);
      TestConsole io;
      auto record = Tag_measure(1, 2, Tag_params(c.criterion, search, c.threshold), matrix,
                                RowWeights(4, 1.0f), io.observer);
      ASSERT_TRUE(record);
      const Tags& expected = search == kGreedy ? c.greedyTags : c.tags;
      EXPECT_EQ(record->tagPositions, expected) << static_cast<int>(c.criterion) << " " << c.threshold << " " << static_cast<int>(search);
      EXPECT_EQ(record->tagCount, expected.size());
      EXPECT_EQ(record->firstColumn, 1u);
      EXPECT_EQ(record->lastColumn, 2u);
      EXPECT_EQ(io.out.str() + io.err.str(), "");
    }
  }
}

TEST(MeasureSearch, ScoreThatGivenTagsReach) {
  // The scores of ThresholdsDecideTheTagSet: one SNP of the square reaches
  // 0.75 of the diversity and 0.5 of the r square; both reach everything.
  const AlleleMatrix matrix = Matrix_of(kSquare);
  const RowWeights weights(4, 1.0f);
  TestConsole io;
  EXPECT_EQ(Measure_score(matrix, weights, kDiversity, 1, 2, Rows{1}, io.observer), 0.75f);
  EXPECT_EQ(Measure_score(matrix, weights, kRsquare, 1, 2, Rows{2}, io.observer), 0.5f);
  EXPECT_EQ(Measure_score(matrix, weights, kDiversity, 1, 2, Rows{}, io.observer), 0.0f);
  EXPECT_EQ(Measure_score(matrix, weights, kRsquare, 1, 2, Rows{1, 2}, io.observer), 1.0f);
  // Nothing varies: nothing is left to capture.
  EXPECT_EQ(Measure_score(Matrix_of({"12", "12"}), RowWeights(2, 1.0f), kDiversity, 1, 2, Rows{},
                          io.observer),
            1.0f);
}

TEST(MeasureSearch, TagsComeInOrderOfChoice) {
  // SNP 2 splits the rows evenly and is ranked first; SNP 1 completes.
  const AlleleMatrix matrix = Matrix_of({"11", "21", "22", "22"});
  TestConsole io;
  auto record =
      Tag_measure(1, 2, Tag_params(kDiversity, kExact, 1.0f), matrix, RowWeights(4, 1.0f), io.observer);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->tagPositions, Tags({2, 1}));
}

TEST(MeasureSearch, BlocksWithoutVariationNeedNoTag) {
  for (TagCriterion criterion : {kDiversity, kRsquare}) {
    TestConsole io;
    auto same = Tag_measure(1, 3, Tag_params(criterion, kExact, 0.9f, BlockDefinition::kGabriel),
                            Matrix_of({"121", "121", "121"}), RowWeights(3, 1.0f), io.observer);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->tagCount, 0u);
    auto one = Tag_measure(1, 3, Tag_params(criterion, kExact, 0.9f, BlockDefinition::kGabriel), Matrix_of({"122"}),
                           RowWeights(1, 1.0f), io.observer);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->tagCount, 0u);
    EXPECT_TRUE(one->tagPositions.empty());
    EXPECT_EQ(io.out.str() + io.err.str(), "");
  }
}

TEST(MeasureSearch, AnUnreachableThresholdFails) {
  for (TagCriterion criterion : {kDiversity, kRsquare}) {
    for (TagSearch search : {kExact, kGreedy}) {
      const AlleleMatrix matrix = Matrix_of({"1112", "1211", "2121", "2222", "1221"});
      const RowWeights weights(5, 1.0f);
      TestConsole io;
      BlockRecord direct(1, 4);
      EXPECT_FALSE(BB_measure(matrix, weights, Tag_params(criterion, search, 1.5f), All_rows(5),
                              direct, io.observer));
      EXPECT_EQ(direct.tagCount, 0u);
      auto block = Tag_measure(1, 4, Tag_params(criterion, search, 1.5f, BlockDefinition::kGabriel), matrix, weights,
                               io.observer);
      ASSERT_TRUE(block);
      EXPECT_EQ(block->tagCount, 0u);
      EXPECT_TRUE(block->tagPositions.empty());
      EXPECT_NE(io.err.str().find("1 to 4"), std::string::npos) << io.err.str();
      // Under the coverage definition the range is simply no block.
      TestConsole quiet;
      EXPECT_FALSE(Tag_measure(1, 4, Tag_params(criterion, search, 1.5f, BlockDefinition::kCoverage), matrix, weights,
                               quiet.observer));
      EXPECT_EQ(quiet.out.str() + quiet.err.str(), "");
    }
  }
}

TEST(MeasureSearch, RareSnpsAddNothingToTheRsquareSum) {
  // SNP 2 has code 2 only on a row of weight 0.00001: its minor-allele
  // frequency is below 0.0001, so it adds nothing although it would
  // otherwise pull the sum down.
  const AlleleMatrix matrix = Matrix_of({"11", "21", "12"});
  const RowWeights weights = {1.0f, 1.0f, 0.00001f};
  TestConsole io;
  SearchContext both = Make_search_context(matrix, weights, 1, 2, All_rows(3), io.observer);
  SearchContext alone = Make_search_context(matrix, weights, 1, 1, All_rows(3), io.observer);
  const std::vector<float> freq = Minor_frequencies(both);
  ASSERT_LT(freq[1], 0.0001f);
  SearchNode node;
  node.chosen = {1};
  Group_rows(both, node);
  SearchNode same;
  same.chosen = {1};
  Group_rows(alone, same);
  EXPECT_EQ(Rsquare_sum(both, node, freq), Rsquare_sum(alone, same, Minor_frequencies(alone)));
}

// Random blocks with repeated haplotypes and, in half of them, uneven
// weights: the scores equal the row-by-row definitions, branch and bound
// returns a smallest accepted set (checked against every subset) and the very
// set of the whole-tree walk, and greedy never returns fewer tags.
TEST(MeasureSearch, BranchAndBoundFindsTheSmallestSetOfSmallRandomBlocks) {
  std::mt19937 random(424242);
  const float thresholds[] = {0.3f, 0.5f, 0.6f, 0.75f, 0.8f, 0.9f, 0.95f, 1.0f};
  const float weightChoices[] = {0.5f, 1.0f, 1.5f, 0.25f, 3.0f};
  for (uint32_t trial = 0; trial < 400; ++trial) {
    const TagCriterion criterion = trial % 2 == 0 ? kDiversity : kRsquare;
    const uint32_t width = 2 + random() % 5;
    const uint32_t patterns = 2 + random() % 6;
    const uint32_t rowCount = 2 + random() % 15;
    std::vector<std::string> pool;
    for (uint32_t p = 0; p < patterns; ++p) {
      std::string text;
      for (uint32_t s = 0; s < width; ++s) text += static_cast<char>('1' + random() % 2);
      pool.push_back(text);
    }
    std::vector<std::string> texts;
    for (uint32_t r = 0; r < rowCount; ++r) texts.push_back(pool[random() % patterns]);
    RowWeights weights(rowCount, 1.0f);
    if (trial % 4 >= 2) {
      for (float& w : weights) w = weightChoices[random() % 5];
    }
    const float threshold = thresholds[random() % 8];
    const AlleleMatrix matrix = Matrix_of(texts);
    const Reference reference{matrix, weights, All_rows(rowCount), 1, width};

    // Scores of every SNP subset, by the search and by the definitions.
    TestConsole io;
    SearchContext context = Make_search_context(matrix, weights, 1, width, reference.rows, io.observer);
    SearchNode root;
    Find_candidates(context, root);
    const Rows rootCandidates = root.candidates;
    const std::vector<float> freq = Minor_frequencies(context);
    ASSERT_EQ(freq, reference.Minor_freq());
    uint32_t fewest = width + 1;
    for (uint32_t mask = 0; mask < (1u << width); ++mask) {
      SearchNode node;
      node.chosen = Snps_of_mask(1, width, mask);
      Group_rows(context, node);
      ASSERT_EQ(Diversity_left(context, node), reference.Diversity_left(node.chosen)) << trial;
      ASSERT_EQ(Rsquare_sum(context, node, freq), reference.Rsquare_sum(node.chosen)) << trial;
      bool inCandidates = true;
      for (uint32_t s : node.chosen) {
        inCandidates = inCandidates && std::find(rootCandidates.begin(), rootCandidates.end(), s) != rootCandidates.end();
      }
      if (inCandidates && node.chosen.size() < fewest && !rootCandidates.empty() &&
          reference.Score(criterion, node.chosen, rootCandidates) >= threshold) {
        fewest = static_cast<uint32_t>(node.chosen.size());
      }
    }
    if (rootCandidates.empty()) fewest = 0;

    BlockRecord exact(1, width);
    const bool found = BB_measure(matrix, weights, Tag_params(criterion, kExact, threshold),
                                  reference.rows, exact, io.observer);
    const std::optional<Rows> walked = Reference_measure(matrix, criterion, weights, width, threshold);
    ASSERT_EQ(found, walked.has_value()) << trial;
    ASSERT_EQ(found, fewest <= width) << trial;
    if (found) {
      EXPECT_EQ(exact.tagCount, fewest) << trial;
      EXPECT_EQ(exact.tagPositions, Tags(walked->begin(), walked->end())) << trial;
    }
    BlockRecord greedy(1, width);
    if (Greedy_measure(matrix, weights, Tag_params(criterion, kExact, threshold), reference.rows, greedy,
                       io.observer)) {
      EXPECT_TRUE(found);
      EXPECT_GE(greedy.tagCount, exact.tagCount) << trial;
    }
    EXPECT_EQ(io.out.str() + io.err.str(), "");
  }
}


namespace {

// Scores every node below `parent` as the search does (the parent scored
// before its children are made) and checks each against the definition.
void Check_rsquare_below(SearchContext& context, const Reference& reference, const SearchNode& parent,
                         const std::vector<float>& freq, uint32_t& checked) {
  for (uint32_t J = parent.candidateCount; J-- > 0;) {
    std::unique_ptr<SearchNode> child = Make_child(context, parent, J);
    ASSERT_EQ(Rsquare_sum(context, *child, freq), reference.Rsquare_sum(child->chosen));
    ++checked;
    if (child->candidateCount > 0) {
      Sort_candidates(context, *child);
      Check_rsquare_below(context, reference, *child, freq, checked);
    }
    Free_node(context, std::move(child));
  }
}

}  // namespace

// A child's r-square sum starts from what its parent's groups showed (SNPs at
// which no group mixes codes need no counting); down every path of the tree
// it must still equal the sum of its own groups, with nodes reused from the
// spare list.
TEST(MeasureSearch, RsquareSumsDownTheTreeMatchTheDefinition) {
  std::mt19937 random(7);
  for (uint32_t trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    const uint32_t width = 3 + random() % 5;
    const uint32_t patterns = 3 + random() % 8;
    const uint32_t rowCount = 4 + random() % 30;
    std::vector<std::string> pool;
    for (uint32_t p = 0; p < patterns; ++p) {
      std::string text;
      for (uint32_t s = 0; s < width; ++s) text += static_cast<char>('1' + random() % 2);
      pool.push_back(text);
    }
    std::vector<std::string> texts;
    for (uint32_t r = 0; r < rowCount; ++r) texts.push_back(pool[random() % patterns]);
    const RowWeights weights(rowCount, 1.0f);
    const AlleleMatrix matrix = Matrix_of(texts);
    const Reference reference{matrix, weights, All_rows(rowCount), 1, width};
    TestConsole io;
    SearchContext context = Make_search_context(matrix, weights, 1, width, reference.rows, io.observer);
    std::unique_ptr<SearchNode> root = Make_node(context);
    Find_candidates(context, *root);
    if (root->candidateCount == 0) {
      Free_node(context, std::move(root));
      continue;
    }
    Group_rows(context, *root);
    const std::vector<float> freq = Minor_frequencies(context);
    ASSERT_EQ(Rsquare_sum(context, *root, freq), reference.Rsquare_sum({}));
    Sort_candidates(context, *root);
    uint32_t checked = 0;
    Check_rsquare_below(context, reference, *root, freq, checked);
    EXPECT_GT(checked, 0u);
    Free_node(context, std::move(root));
  }
}

}  // namespace
}  // namespace qm
