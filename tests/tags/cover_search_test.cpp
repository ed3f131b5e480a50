#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>

#include "tag_fixtures.h"
#include "tags/cover_search.h"

namespace qm {
namespace {

using Rows = std::vector<uint32_t>;
using Tags = std::vector<int32_t>;

// The reference answer of the coverage search, found by walking the whole
// tree (no bound, no pruning) in the order the search builds it: the first
// resolved node built among those with the fewest chosen SNPs.
struct CoverWalk {
  SearchContext& context;
  bool found = false;
  Rows best;

  void Offer(const SearchNode& node) {
    if (!found || node.chosen.size() < best.size()) {
      found = true;
      best = node.chosen;
    }
  }
  void Expand(const SearchNode& parent) {
    std::vector<std::unique_ptr<SearchNode>> open;
    for (uint32_t J = parent.candidateCount; J-- > 0;) {
      std::unique_ptr<SearchNode> child = Make_child(context, parent, J);
      if (Is_resolved(context, *child)) {
        Offer(*child);
      } else if (Add_forced(context, *child)) {
        if (Is_resolved(context, *child)) {
          Offer(*child);
        } else {
          Sort_candidates(context, *child);
          open.push_back(std::move(child));
        }
      }
    }
    for (auto node = open.rbegin(); node != open.rend(); ++node) Expand(**node);
  }
};

// The set the whole-tree walk finds, or nothing when the root cannot be
// resolved.
std::optional<Rows> Reference_cover(const AlleleMatrix& matrix, uint32_t first, uint32_t last,
                                    const Rows& rows) {
  if (rows.size() <= 1) return Rows{};
  TestConsole io;
  SearchContext context = Make_search_context(matrix, {}, first, last, rows, io.observer);
  SearchNode root;
  Find_candidates(context, root);
  Group_rows(context, root);
  if (!Add_forced(context, root)) return std::nullopt;
  if (Is_resolved(context, root)) return root.chosen;
  Sort_candidates(context, root);
  CoverWalk walk{context, false, {}};
  walk.Expand(root);
  if (!walk.found) return std::nullopt;
  return walk.best;
}

Tags As_tags(const Rows& snps) { return Tags(snps.begin(), snps.end()); }

Rows As_snps(const Tags& tags) { return Rows(tags.begin(), tags.end()); }

TEST(CoverSearch, ForcedSnpsAreMovedToChosenInCandidateOrder) {
  //                         SNP 1234
  const AlleleMatrix matrix = Matrix_of({"1111",    // rows 0 and 1 differ at SNP 3 only
                                         "1121",
                                         "2112",    // rows 2 and 3 differ at SNP 2 only
                                         "2212"});
  TestConsole io;
  SearchContext context = Make_search_context(matrix, {}, 1, 4, Rows{0, 1, 2, 3}, io.observer);
  SearchNode root;
  Find_candidates(context, root);
  Group_rows(context, root);
  ASSERT_TRUE(Add_forced(context, root));
  EXPECT_EQ(root.chosen, Rows({2, 3}));
  EXPECT_EQ(root.chosenCount, 2u);
  EXPECT_EQ(root.candidates, Rows({1, 4}));
  EXPECT_EQ(root.candidateCount, 2u);
  EXPECT_EQ(Group_members(context, root, 0), Rows({0, 2}));
  EXPECT_EQ(root.groupCount, 3u);
  // One more SNP, scoring 1 against the lower bound 1 of a pair.
  Sort_candidates(context, root);
  EXPECT_EQ(Find_bound(context, root), 1u);
}

TEST(CoverSearch, BoundNeedsEnoughMinorityCountsForEveryGroup) {
  //                         SNP 123
  const AlleleMatrix matrix = Matrix_of({"111", "112", "121", "211", "221"});
  TestConsole io;
  SearchContext context = Make_search_context(matrix, {}, 1, 3, Rows{0, 1, 2, 3}, io.observer);
  SearchNode node;
  Find_candidates(context, node);
  Group_rows(context, node);
  Sort_candidates(context, node);  // scores 1, 1, 1 for four rows in one group
  // k = 1 cannot split four rows, k = 2 needs 4 > 2, k = 3 needs 3 <= 3.
  EXPECT_EQ(Find_bound(context, node), 3u);

  // Five rows and two candidates: no k is enough.
  SearchContext five = Make_search_context(matrix, {}, 1, 3, Rows{0, 1, 2, 3, 4}, io.observer);
  SearchNode node5;
  node5.excluded = {3};
  Find_candidates(five, node5);
  Group_rows(five, node5);
  Sort_candidates(five, node5);
  EXPECT_EQ(Find_bound(five, node5), 3u);
}

TEST(CoverSearch, SearchesReturnForcedSnpsFirstAndKeepTheFirstBuiltSmallestSet) {
  const AlleleMatrix matrix = Matrix_of({"1111", "1121", "2112", "2212"});
  TestConsole io;
  BlockRecord record(1, 4);
  // After the forced SNPs 2 and 3, SNPs 1 and 4 (equal scores, ranked 1, 4)
  // each resolve the node; the child of SNP 4 is built first and is kept.
  ASSERT_TRUE(BB_cover(matrix, Rows{0, 1, 2, 3}, kExact, record, io.observer));
  EXPECT_EQ(record.tagCount, 3u);
  EXPECT_EQ(record.tagPositions, Tags({2, 3, 4}));
  // The greedy walk takes the best-ranked SNP 1.
  BlockRecord greedy(1, 4);
  ASSERT_TRUE(Greedy_cover(matrix, Rows{0, 1, 2, 3}, greedy, io.observer));
  EXPECT_EQ(greedy.tagPositions, Tags({2, 3, 1}));
  BlockRecord byCode(1, 4);
  ASSERT_TRUE(BB_cover(matrix, Rows{0, 1, 2, 3}, kGreedy, byCode, io.observer));
  EXPECT_EQ(byCode.tagPositions, Tags({2, 3, 1}));

  // A root that the forced SNPs resolve gives them in ascending position.
  const AlleleMatrix forced = Matrix_of({"1111", "2111", "2211", "1112"});
  BlockRecord root(1, 4);
  ASSERT_TRUE(BB_cover(forced, Rows{3, 2, 0, 1}, kExact, root, io.observer));
  EXPECT_EQ(root.tagPositions, Tags({1, 2, 4}));
  EXPECT_EQ(io.out.str(), "");
}

TEST(CoverSearch, RowsThatNoCandidateSeparatesFailTheSearch) {
  // Rows 1 and 2 differ only at SNP 2, which a 0 keeps out of the candidates.
  const AlleleMatrix matrix = Matrix_of({"11", "20", "21"});
  {
    TestConsole io;
    io.in.str("y z");
    BlockRecord record(1, 2);
    EXPECT_FALSE(BB_cover(matrix, Rows{0, 1, 2}, kExact, record, io.observer));
    EXPECT_EQ(record.tagCount, 0u);
    EXPECT_TRUE(record.tagPositions.empty());
    EXPECT_EQ(io.out.str(), "can not test cover this block set!!\n");
    std::string rest;
    io.in >> rest;
    EXPECT_EQ(rest, "z");
  }
  // Under another block definition the block keeps 0 tags and says so.
  {
    TestConsole io;
    const RowWeights weights(3, 1.0f);
    auto record = Tag_cover(1, 2, 1.0f, Tag_params(kCover, kExact, 1.0f, BlockDefinition::kFourGamete), matrix, weights, io.observer);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->tagCount, 0u);
    EXPECT_TRUE(record->tagPositions.empty());
    EXPECT_NE(io.err.str().find("1 to 2"), std::string::npos) << io.err.str();
  }
  // A root without candidates fails silently.
  {
    TestConsole io;
    const AlleleMatrix none = Matrix_of({"10", "01"});
    BlockRecord record(1, 2);
    EXPECT_FALSE(BB_cover(none, Rows{0, 1}, kExact, record, io.observer));
    EXPECT_EQ(io.out.str(), "");
    auto kept = Tag_cover(1, 2, 1.0f, Tag_params(kCover, kExact, 1.0f, BlockDefinition::kMeanDprime), none, RowWeights(2, 1.0f), io.observer);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tagCount, 0u);
    EXPECT_EQ(io.out.str(), "");
    EXPECT_NE(io.err.str().find("1 to 2"), std::string::npos);
  }
}

TEST(CoverSearch, SetsFollowTheRunningSumAndStopAtTheFirstShortSet) {
  TestConsole io;
  // W = 16, limit 8: the heaviest alone falls short, with the next it
  // reaches, so q = 2. {0,1} and {0,2} reach 8, {1,2} has 4 and ends the
  // enumeration although {0,3} would reach 8 again.
  const std::vector<SortedHaplotype> sorted = {{10, 6}, {11, 2}, {12, 2}, {13, 2}, {14, 2}};
  CoverSets sets;
  ASSERT_TRUE(Find_cover_sets(sorted, 16.0f, 0.5f, io.observer, sets));
  EXPECT_EQ(sets.q, 2u);
  EXPECT_EQ(sets.sets, std::vector<Rows>({{10, 11}, {10, 12}}));

  // Sets of one: every haplotype that reaches the limit alone, until one does not.
  ASSERT_TRUE(Find_cover_sets({{5, 9}, {6, 8}, {7, 3}, {8, 8}}, 16.0f, 0.5f, io.observer, sets));
  EXPECT_EQ(sets.sets, std::vector<Rows>({{5}, {6}}));
  EXPECT_EQ(io.out.str(), "");
}

TEST(CoverSearch, SetEnumerationUsesTheThirtyOneHeaviestHaplotypes) {
  std::vector<SortedHaplotype> sorted;
  for (uint32_t j = 0; j < 40; ++j) sorted.push_back({100 + j, 1.0f});
  {
    // Limit 2 of 40: q = 2, and every pair of the 31 reaches it.
    TestConsole io;
    CoverSets sets;
    ASSERT_TRUE(Find_cover_sets(sorted, 40.0f, 0.05f, io.observer, sets));
    EXPECT_EQ(io.out.str(), "the number of common haplotypes >31\n");
    EXPECT_EQ(sets.q, 2u);
    EXPECT_EQ(sets.sets.size(), 31u * 30u / 2u);
    std::set<uint32_t> used;
    for (const Rows& set : sets.sets) used.insert(set.begin(), set.end());
    EXPECT_EQ(used.size(), 31u);
    EXPECT_EQ(*used.rbegin(), 130u);
    // Colexicographic order: by the larger member first.
    EXPECT_EQ(sets.sets[0], Rows({100, 101}));
    EXPECT_EQ(sets.sets[1], Rows({100, 102}));
    EXPECT_EQ(sets.sets[2], Rows({101, 102}));
    EXPECT_EQ(sets.sets[3], Rows({100, 103}));
  }
  {
    // Limit 36 of 40 needs 36 haplotypes: more than the 31 taken, no set.
    TestConsole io;
    CoverSets sets;
    EXPECT_FALSE(Find_cover_sets(sorted, 40.0f, 0.9f, io.observer, sets));
    EXPECT_EQ(io.out.str(), "the number of common haplotypes >31\n");
  }
  {
    // A limit that the whole list misses is not a block, with a pause.
    TestConsole io;
    io.in.str("y z");
    CoverSets sets;
    EXPECT_FALSE(Find_cover_sets(sorted, 80.0f, 0.75f, io.observer, sets));
    EXPECT_EQ(io.out.str(), "not a block!!\n");
    std::string rest;
    io.in >> rest;
    EXPECT_EQ(rest, "z");
  }
}

TEST(CoverSearch, CoverageDefinitionTestsTheRangeAndKeepsTheEarliestBestSet) {
  //                         SNP 1234
  const AlleleMatrix matrix = Matrix_of({"1111",    // A, weight 3
                                         "1121",    // B, weight 2
                                         "1112",    // C, weight 2
                                         "1111", "1121", "1112", "1111",
                                         "2111"});  // D, weight 1: not common
  const RowWeights weights(8, 1.0f);
  const TagParams coverage = Tag_params(kCover, kExact, 0.5f, BlockDefinition::kCoverage, 0.25f);
  TestConsole io;
  // B and C weigh exactly 0.25 x 8 and are common: A, B and C cover 7/8.
  auto block = Tag_cover(1, 4, 0.875f, coverage, matrix, weights, io.observer);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->firstColumn, 1u);
  EXPECT_EQ(block->lastColumn, 4u);
  // Sets {A,B}, {A,C}, {B,C} each need one SNP: 3, 4 and 4. The first stays.
  EXPECT_EQ(block->tagCount, 1u);
  EXPECT_EQ(block->tagPositions, Tags({3}));
  EXPECT_FALSE(block->next);
  EXPECT_FALSE(Tag_cover(1, 4, 0.876f, coverage, matrix, weights, io.observer));
  EXPECT_EQ(io.out.str(), "");

  // One haplotype needs no tag.
  const AlleleMatrix same = Matrix_of({"121", "121", "121"});
  auto single = Tag_cover(1, 3, 0.8f, Tag_params(kCover, kExact, 0.8f, BlockDefinition::kCoverage, 0.25f), same, RowWeights(3, 1.0f), io.observer);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->tagCount, 0u);
  EXPECT_TRUE(single->tagPositions.empty());
}

TEST(CoverSearch, OtherDefinitionsTellApartTheShortestHeavyPrefix) {
  //                         SNP 123
  const AlleleMatrix matrix = Matrix_of({"111", "121", "111", "121", "111", "121",
                                         "112", "211"});
  TestConsole io;
  // Weights 3, 3, 1, 1 of 8: the first two reach 0.75 x 8 and need SNP 2
  // only; all four would need three SNPs.
  auto block = Tag_cover(1, 3, 0.75f, Tag_params(kCover, kExact, 0.75f, BlockDefinition::kGabriel), matrix, RowWeights(8, 1.0f), io.observer);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->tagPositions, Tags({2}));
  auto all = Tag_cover(1, 3, 1.0f, Tag_params(kCover, kExact, 1.0f, BlockDefinition::kGabriel), matrix, RowWeights(8, 1.0f), io.observer);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->tagCount, 3u);
  EXPECT_EQ(io.out.str(), "");
  EXPECT_EQ(io.err.str(), "");
}

// Random blocks of distinct rows: branch and bound finds a smallest
// separating set (checked against every SNP subset), the very set of the
// whole-tree walk, and greedy never finds fewer.
void Check_random_blocks(uint32_t seed, uint32_t blocks, uint32_t maxRows, uint32_t maxWidth) {
  std::mt19937 random(seed);
  for (uint32_t trial = 0; trial < blocks; ++trial) {
    const uint32_t width = 2 + random() % (maxWidth - 1);
    const uint32_t wanted = 2 + random() % (maxRows - 1);
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (uint32_t attempt = 0; attempt < 4 * wanted && texts.size() < wanted; ++attempt) {
      std::string text;
      for (uint32_t s = 0; s < width; ++s) text += static_cast<char>('1' + random() % 2);
      if (seen.insert(text).second) texts.push_back(text);
    }
    const AlleleMatrix matrix = Matrix_of(texts);
    const Rows rows = All_rows(static_cast<uint32_t>(texts.size()));

    uint32_t fewest = width + 1;
    for (uint32_t mask = 0; mask < (1u << width); ++mask) {
      const Rows snps = Snps_of_mask(1, width, mask);
      if (snps.size() < fewest && Separates(matrix, rows, snps)) fewest = static_cast<uint32_t>(snps.size());
    }
    TestConsole io;
    BlockRecord exact(1, width);
    ASSERT_TRUE(BB_cover(matrix, rows, kExact, exact, io.observer)) << "trial " << trial;
    EXPECT_EQ(exact.tagCount, fewest) << "trial " << trial;
    EXPECT_EQ(exact.tagPositions.size(), exact.tagCount);
    EXPECT_TRUE(Separates(matrix, rows, As_snps(exact.tagPositions)));
    const std::optional<Rows> reference = Reference_cover(matrix, 1, width, rows);
    ASSERT_TRUE(reference);
    EXPECT_EQ(exact.tagPositions, As_tags(*reference)) << "trial " << trial;

    BlockRecord greedy(1, width);
    ASSERT_TRUE(Greedy_cover(matrix, rows, greedy, io.observer)) << "trial " << trial;
    EXPECT_GE(greedy.tagCount, exact.tagCount);
    EXPECT_TRUE(Separates(matrix, rows, As_snps(greedy.tagPositions)));
    EXPECT_EQ(io.out.str(), "");
  }
}

TEST(CoverSearch, BranchAndBoundFindsTheSmallestSetOfSmallRandomBlocks) {
  Check_random_blocks(20240601, 300, 12, 8);
}

TEST(CoverSearch, GroupsOfMoreThanThirtyOneRowsAreBoundedWithoutMessages) {
  Check_random_blocks(77, 12, 60, 9);
  // Through Tag_cover under another definition: 40 distinct rows in one set.
  std::mt19937 random(5);
  std::vector<std::string> texts;
  std::set<std::string> seen;
  while (texts.size() < 40) {
    std::string text;
    for (int s = 0; s < 9; ++s) text += static_cast<char>('1' + random() % 2);
    if (seen.insert(text).second) texts.push_back(text);
  }
  const AlleleMatrix matrix = Matrix_of(texts);
  TestConsole io;
  auto block = Tag_cover(1, 9, 1.0f, Tag_params(kCover, kExact, 1.0f, BlockDefinition::kMeanDprime), matrix, RowWeights(40, 1.0f), io.observer);
  ASSERT_TRUE(block);
  EXPECT_GE(block->tagCount, 6u);  // 2^5 < 40 rows
  EXPECT_TRUE(Separates(matrix, All_rows(40), As_snps(block->tagPositions)));
  EXPECT_EQ(io.out.str(), "");
  EXPECT_EQ(io.err.str(), "");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Five 11, three 12 and two 21 haplotypes. A tag set names at most one
// haplotype of each of its allele patterns, the heaviest: no tag names the
// 11s (0.5); SNP 2 tells 11 from 12 but not from 21 (5 + 3 of 10); both SNPs
// tell all three apart.
TEST(CoverShare, HeaviestHaplotypeOfEveryTagPattern) {
  const AlleleMatrix block = Matrix_of({"11", "11", "11", "11", "11", "12", "12", "12", "21", "21"});
  const RowWeights weights(10, 1.0f);
  const std::vector<uint32_t> none, second{2}, both{1, 2};
  EXPECT_FLOAT_EQ(Cover_share(block, weights, 1, 2, none), 0.5f);
  EXPECT_FLOAT_EQ(Cover_share(block, weights, 1, 2, second), 0.8f);
  EXPECT_FLOAT_EQ(Cover_share(block, weights, 1, 2, both), 1.0f);
}

// A block's record carries the share its tags reach, found from the patterns
// the search had: the same bits as measuring the block afresh, under both
// definitions, with barred and forced columns, unit and other weights.
TEST(CoverShare, RecordCarriesTheShareOfItsTags) {
  std::mt19937 random(515);
  uint32_t known = 0;
  for (uint32_t trial = 0; trial < 300; ++trial) {
    const uint32_t snps = 1 + random() % 8;
    const uint32_t rows = 2 + random() % 60;
    std::vector<std::string> texts(rows);
    for (std::string& text : texts) {
      for (uint32_t s = 0; s < snps; ++s) text += random() % 5 == 0 ? '2' : '1';
    }
    const AlleleMatrix matrix = Matrix_of(texts);
    RowWeights weights(rows, 1.0f);
    if (trial % 2 == 1) {
      for (float& w : weights) w = 0.1f * static_cast<float>(1 + random() % 20);
    }
    TagParams params = Tag_params(kCover, trial % 2 == 0 ? kExact : kGreedy, 0.8f,
                                  trial % 3 == 0 ? BlockDefinition::kCoverage : BlockDefinition::kMeanDprime);
    if (trial % 4 == 1) params.barredColumns = {1 + static_cast<uint32_t>(random() % snps)};
    if (trial % 4 == 2) params.forcedColumns = {1 + static_cast<uint32_t>(random() % snps)};
    const uint32_t first = 1 + random() % snps;
    const uint32_t last = first + random() % (snps - first + 1);
    TestConsole io;
    const auto record = Tag_cover(first, last, 0.8f, params, matrix, weights, io.observer);
    if (!record) continue;
    SCOPED_TRACE(trial);
    ASSERT_TRUE(record->coverShareKnown);
    const std::vector<uint32_t> tags(record->tagPositions.begin(), record->tagPositions.end());
    EXPECT_EQ(record->coverShare, Cover_share(matrix, weights, first, last, tags));
    known += 1;
  }
  EXPECT_GT(known, 200u);
}

}  // namespace
}  // namespace qm
