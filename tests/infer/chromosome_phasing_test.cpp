#include "infer/chromosome_phasing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qm::AlleleMatrix;
using qm::ChromosomeRun;
using qm::PhasingResult;

// Six rows over five columns; rows 0, 2 and 4 are alike, rows 1 and 3 too.
AlleleMatrix Six_rows() {
  const std::vector<std::vector<uint8_t>> rows = {{1, 2, 1, 1, 2}, {2, 2, 1, 2, 1},
                                                  {1, 2, 1, 1, 2}, {2, 2, 1, 2, 1},
                                                  {1, 2, 1, 1, 2}, {2, 1, 2, 2, 2}};
  AlleleMatrix matrix;
  for (const auto& row : rows) matrix.appendRow(row);
  return matrix;
}

TEST(PhaseEachChromosome, OneRunIsThePhasingItselfAndSeveralAreJoinedSideBySide) {
  const AlleleMatrix genotypes = Six_rows();
  std::vector<uint32_t> widths;
  // A stand-in phasing that keeps the rows as they come and tells its call.
  const qm::PhaseStretch keep = [&](const AlleleMatrix& stretch, PhasingResult& result) {
    widths.push_back(stretch.snpCount());
    result.haplotypes = stretch;
    result.segmentCount = 1;
    result.segmentLength = stretch.snpCount();
    result.levelCount = 7;  // seen only when the result is the call's own
    return qm::Ok_status();
  };

  PhasingResult one;
  const std::vector<ChromosomeRun> single = {{1, 5}};
  ASSERT_TRUE(qm::Is_ok(qm::Phase_each_chromosome(genotypes, single, 0.2, keep, one)));
  EXPECT_EQ(widths, std::vector<uint32_t>({5}));
  EXPECT_EQ(one.levelCount, 7u);
  EXPECT_EQ(one.haplotypes, genotypes);

  widths.clear();
  PhasingResult joined;
  const std::vector<ChromosomeRun> two = {{1, 2}, {3, 5}};
  ASSERT_TRUE(qm::Is_ok(qm::Phase_each_chromosome(genotypes, two, 0.2, keep, joined)));
  EXPECT_EQ(widths, std::vector<uint32_t>({2, 3}));
  EXPECT_EQ(joined.haplotypes, genotypes);
  EXPECT_EQ(joined.segmentCount, 2u);
  EXPECT_EQ(joined.segmentLength, 3u);
  // Worked by hand: rows 0, 2, 4 make 3/6, rows 1, 3 make 2/6, row 5 makes
  // 1/6, below the floor 0.2.
  ASSERT_EQ(joined.frequencies.size(), 2u);
  EXPECT_DOUBLE_EQ(joined.frequencies[0], 0.5);
  EXPECT_DOUBLE_EQ(joined.frequencies[1], 2.0 / 6.0);
  EXPECT_EQ(joined.droppedCount, 1u);
  ASSERT_EQ(joined.listedHaplotypes.haplotypeCount(), 2u);
  ASSERT_EQ(joined.listedHaplotypes.snpCount(), 5u);
  for (uint32_t j = 1; j <= 5; ++j) {
    EXPECT_EQ(joined.listedHaplotypes.cell(0, j), genotypes.cell(0, j));
    EXPECT_EQ(joined.listedHaplotypes.cell(1, j), genotypes.cell(1, j));
  }
}

TEST(PhaseEachChromosome, ARunThatFailsLeavesTheResultUntouched) {
  const AlleleMatrix genotypes = Six_rows();
  const qm::PhaseStretch failSecond = [](const AlleleMatrix& stretch, PhasingResult& result) {
    if (stretch.snpCount() == 3) return qm::Failed_status(qm::StatusCode::kOutOfMemory);
    result.haplotypes = stretch;
    return qm::Ok_status();
  };
  PhasingResult result;
  result.segmentCount = 42;
  const std::vector<ChromosomeRun> two = {{1, 2}, {3, 5}};
  EXPECT_EQ(qm::Phase_each_chromosome(genotypes, two, 0.001, failSecond, result).code,
            qm::StatusCode::kOutOfMemory);
  EXPECT_EQ(result.segmentCount, 42u);
  EXPECT_TRUE(result.haplotypes.empty());
}

}  // namespace
