#include "blocks/fgt_blocks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "blocks/block_fixtures.h"

namespace {

using qmtest::Add_rows;
using qmtest::Blocks_of;
using qmtest::Matrix_of;
using qmtest::ScriptedTags;
using qmtest::Span;

TEST(TestFgt, FourGametesPresent) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    bool expected;
  } cases[] = {
      {"all four", {"11", "12", "21", "22"}, true},
      {"three", {"11", "12", "22", "22"}, false},
      // One row of the fourth gamete among many is enough.
      {"rare fourth", {"11", "11", "11", "12", "12", "21", "21", "22"}, true},
      // Missing 0 and unphased 3 count as allele 1: 01 and 31 are gamete 11.
      {"missing as allele 1", {"01", "12", "21", "22"}, true},
      {"unphased as allele 1", {"31", "32", "22", "22"}, false},
      {"unphased completes", {"31", "32", "21", "22"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qm::AlleleMatrix matrix = Matrix_of(c.rows);
    EXPECT_EQ(qm::Test_FGT(matrix, 1, 2), c.expected);
  }
}

TEST(TestFgt, LargeCountsDoNotMatter) {
  // Only presence counts, however many rows carry a gamete.
  std::vector<std::string> rows;
  Add_rows(rows, "11", 65536);  // a 16-bit counter would wrap to 0
  Add_rows(rows, "22", 65536);
  Add_rows(rows, "12", 1);
  const qm::AlleleMatrix matrix = Matrix_of(rows);
  EXPECT_FALSE(qm::Test_FGT(matrix, 1, 2));
  rows.push_back("21");
  const qm::AlleleMatrix withFourth = Matrix_of(rows);
  EXPECT_TRUE(qm::Test_FGT(withFourth, 1, 2));
}

TEST(PartitionFgt, BlocksAndProgress) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    std::vector<Span> blocks;
    std::string steps;
  } cases[] = {
      {"one SNP", {"1", "2"}, {{1, 1}}, "step:1\nstep:2\n"},
      {"no four gametes", {"1111", "1122", "2222"}, {{1, 4}},
       "step:1\nstep:2\nstep:3\nstep:4\nstep:5\n"},
      // SNPs 2 and 3 show four gametes, no other pair does.
      {"split between 2 and 3", {"1111", "1222", "2111", "2122"}, {{1, 2}, {3, 4}},
       "step:1\nstep:2\nstep:3\nstep:4\nstep:5\n"},
      // SNPs 1 and 3 show four gametes: SNP 3 starts a block although it
      // shows only three with SNP 2.
      {"split by a non-adjacent pair", {"111", "112", "211", "222"}, {{1, 2}, {3, 3}},
       "step:1\nstep:2\nstep:3\nstep:4\n"},
      // The SNP right after a block's first SNP recombines with it.
      {"single-SNP blocks", {"111", "122", "212", "221"}, {{1, 1}, {2, 2}, {3, 3}},
       "step:1\nstep:2\nstep:3\nstep:4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qm::AlleleMatrix working = Matrix_of(c.rows);
    std::istringstream in;
    std::ostringstream out, err;
    qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
    ScriptedTags tags;
    tags.defaultTags = 2;
    const qm::BlockList list = qm::Partition_FGT(working, tags.Evaluator(), io);
    EXPECT_EQ(Blocks_of(list), c.blocks);
    EXPECT_EQ(list.tagTotal, 2u * c.blocks.size());
    EXPECT_EQ(out.str(), c.steps);
  }
}

TEST(PartitionFgt, HeadIsTheLastBlock) {
  const qm::AlleleMatrix working = Matrix_of({"1111", "1222", "2111", "2122"});
  std::istringstream in;
  std::ostringstream out, err;
  qm::Console ioConsole(in, out, err);
  qm::ConsoleObserver io(ioConsole);
  ScriptedTags tags;
  const qm::BlockList list = qm::Partition_FGT(working, tags.Evaluator(), io);
  ASSERT_TRUE(list.head);
  EXPECT_EQ(list.head->firstColumn, 3u);
  EXPECT_EQ(list.head->lastColumn, 4u);
  ASSERT_TRUE(list.head->next);
  EXPECT_EQ(list.head->next->firstColumn, 1u);
  EXPECT_FALSE(list.head->next->next);
  EXPECT_EQ(list.blockCount, 2u);
}

}  // namespace
