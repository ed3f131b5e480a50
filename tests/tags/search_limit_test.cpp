#include <gtest/gtest.h>

#include "tag_fixtures.h"
#include "tags/cover_search.h"
#include "tags/measure_search.h"

namespace qm {
namespace {

using Rows = std::vector<uint32_t>;
using Tags = std::vector<int32_t>;

// Six haplotypes over four SNPs s0, a, b, c, each written twice (columns
// 1-2 s0, 3-4 a, 5-6 b, 7-8 c), so that no pair of rows differs at one
// column only and nothing is forced. As (s0 a b c): 0000, 0100, 0010, 1101,
// 1111, 1110, with 0 written 1 and 1 written 2.
// s0 and b split the six 3 to 3 and rank first (s0 at the lower column).
// Greedy then takes s0, leaving {1,2,3} and {4,5,6}; b splits both (score
// 2), then a splits {1,2}, then c splits {5,6}: four tags, 1 5 3 7.
// Three SNPs are the least for six rows (two make at most four patterns),
// and the only three that tell them apart are one copy each of a, b and c.
const std::vector<std::string> kTrap = {"11111111", "11221111", "11112211",
                                        "22221122", "22222222", "22222211"};
const Tags kGreedyTags = {1, 5, 3, 7};

// One search of the whole trap block, by criterion (coverage, diversity or
// r square) at the threshold that needs every row told apart.
struct Search {
  TagCriterion criterion;
  bool found = false;
  BlockRecord record{1, 8};

  Search(TagCriterion criterion, TagSearch search, uint64_t nodeLimit, Tags forced = {})
      : criterion(criterion) {
    const AlleleMatrix matrix = Matrix_of(kTrap);
    const RowWeights weights(kTrap.size(), 1.0f);
    TestConsole io;
    const Rows rows = All_rows(static_cast<uint32_t>(kTrap.size()));
    if (criterion == kCover) {
      const Rows forcedColumns(forced.begin(), forced.end());
      found = BB_cover(matrix, rows, search, record, io.observer, forcedColumns, {}, nodeLimit);
    } else {
      TagParams params = Tag_params(criterion, search, 1.0f);
      params.nodeLimit = nodeLimit;
      found = BB_measure(matrix, weights, params, rows, record, io.observer);
    }
  }
  bool Resolves() const {
    const Rows tags(record.tagPositions.begin(), record.tagPositions.end());
    return Separates(Matrix_of(kTrap), All_rows(6), tags);
  }
};

TEST(SearchLimit, ATinyLimitGivesTheGreedyTagsAndNoLimitTheLeast) {
  for (const TagCriterion criterion : {kCover, kDiversity, kRsquare}) {
    SCOPED_TRACE(static_cast<int>(criterion));
    const Search limited(criterion, kExact, 5);
    ASSERT_TRUE(limited.found);
    EXPECT_EQ(limited.record.tagPositions, kGreedyTags);
    EXPECT_TRUE(limited.record.tagsGreedy);
    EXPECT_GT(limited.record.searchNodes, 5u);
    // The asked-for greedy search agrees and is marked so too.
    const Search greedy(criterion, kGreedy, 0);
    EXPECT_EQ(greedy.record.tagPositions, kGreedyTags);
    EXPECT_TRUE(greedy.record.tagsGreedy);

    const Search exact(criterion, kExact, 0);
    ASSERT_TRUE(exact.found);
    EXPECT_EQ(exact.record.tagCount, 3u);
    EXPECT_TRUE(exact.Resolves());
    EXPECT_FALSE(exact.record.tagsGreedy);
    // A limit the whole search stays within changes nothing.
    const Search enough(criterion, kExact, exact.record.searchNodes);
    EXPECT_EQ(enough.record.tagPositions, exact.record.tagPositions);
    EXPECT_FALSE(enough.record.tagsGreedy);
  }
}

TEST(SearchLimit, StoppingLaterNeverGivesMoreTags) {
  // The exact search meets the greedy path first and the three-tag set
  // later; whatever the limit, the answer is the better of the greedy set
  // and the best set found so far, so its size never grows with the limit
  // and never passes the greedy one.
  for (const TagCriterion criterion : {kCover, kDiversity, kRsquare}) {
    SCOPED_TRACE(static_cast<int>(criterion));
    const uint64_t total = Search(criterion, kExact, 0).record.searchNodes;
    uint32_t previous = static_cast<uint32_t>(kGreedyTags.size());
    bool smallerBeforeTheEnd = false;
    for (uint64_t limit = 1; limit < total; ++limit) {
      const Search search(criterion, kExact, limit);
      SCOPED_TRACE(limit);
      ASSERT_TRUE(search.found);
      EXPECT_TRUE(search.Resolves());
      EXPECT_LE(search.record.tagCount, previous);
      previous = search.record.tagCount;
      if (search.record.tagsGreedy && search.record.tagCount == 3) smallerBeforeTheEnd = true;
    }
    EXPECT_EQ(previous, 3u);
    EXPECT_TRUE(smallerBeforeTheEnd);
  }
}

TEST(SearchLimit, TheGreedyFinishKeepsTheRequiredTags) {
  // With c (column 7) required: groups {1,2,3,6} and {4,5}; b scores 2 + 1,
  // then a splits {1,2} and {3,6}: tags 7 5 3, the least there is.
  const Search limited(kCover, kExact, 2, {7});
  ASSERT_TRUE(limited.found);
  EXPECT_EQ(limited.record.tagPositions, (Tags{7, 5, 3}));
  EXPECT_TRUE(limited.record.tagsGreedy);
}

}  // namespace
}  // namespace qm
