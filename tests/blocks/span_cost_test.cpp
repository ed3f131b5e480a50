// The cost of the block stage with and without a span limit, on simulated
// block-structured haplotypes with SNPs 1 kb apart. Not part of the test
// run: start it by hand with
//   build/blocks_tests --gtest_also_run_disabled_tests --gtest_filter='SpanCost.*'
// The progress lines go nowhere and the tag selection is a stand-in of one
// tag per stretch, so what is timed is the partition itself.
#include <gtest/gtest.h>

#include <ctime>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "base/console.h"
#include "blocks/block_definitions.h"

namespace {

// Rows copied from three founders, a new founder drawn every 5 to 40 SNPs,
// with a changed cell in 20,000 (so that the greedy definitions find blocks
// of tens of SNPs also among 1,000 rows).
qm::AlleleMatrix Founder_mosaic(uint32_t rowCount, uint32_t snpCount, uint64_t seed) {
  uint64_t state = seed;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  std::vector<std::vector<uint8_t>> founders(3, std::vector<uint8_t>(snpCount));
  for (auto& founder : founders) {
    for (uint8_t& cell : founder) cell = static_cast<uint8_t>(1 + next(2));
  }
  std::vector<uint32_t> boundaries;
  for (uint32_t s = 0; s < snpCount; s += 5 + static_cast<uint32_t>(next(36))) boundaries.push_back(s);
  qm::AlleleMatrix matrix;
  std::vector<uint8_t> row(snpCount);
  for (uint32_t r = 0; r < rowCount; ++r) {
    size_t b = 0;
    uint64_t founder = next(3);
    for (uint32_t s = 0; s < snpCount; ++s) {
      if (b < boundaries.size() && boundaries[b] == s) {
        if (next(10) < 6) founder = next(3);
        b += 1;
      }
      uint8_t cell = founders[founder][s];
      if (next(20000) == 0) cell = static_cast<uint8_t>(3 - cell);
      row[s] = cell;
    }
    matrix.appendRow(row);
  }
  return matrix;
}

// Processor seconds of one partition of the matrix by a definition, with the
// limit (the machine may be shared, so its clock is not the measure).
double Seconds_of(int32_t code, qm::AlleleMatrix& matrix, uint32_t maxKb, size_t& blockCount) {
  std::istringstream in;
  std::ostream nowhere(nullptr);
  qm::Console ioConsole(in, nowhere, nowhere);
  qm::ConsoleObserver io(ioConsole);
  ioConsole.waits = false;
  const qm::RowWeights weights(matrix.haplotypeCount(), 1.0f);
  std::vector<int64_t> positions;
  for (uint32_t c = 1; c <= matrix.snpCount(); ++c) positions.push_back(1000 * static_cast<int64_t>(c));
  qm::BlockParams params;
  params.definition = qm::Block_definitions()[static_cast<size_t>(code - 1)].definition;
  params.maxSpanKb = maxKb;
  const qm::StretchEvaluator evaluate = [](uint32_t first, uint32_t last) {
    auto record = std::make_unique<qm::BlockRecord>(first, last);
    record->tagCount = 1;
    return record;
  };
  const qm::GenotypeSeam genotype;
  qm::BlockList list;
  const std::clock_t before = std::clock();
  qm::Find_block_definition(qm::Block_definitions()[static_cast<size_t>(code - 1)].definition)->partition(
      qm::BlockInput{matrix, weights, params, evaluate, genotype, io, positions}, list);
  const std::clock_t after = std::clock();
  blockCount = list.blockCount;
  return static_cast<double>(after - before) / CLOCKS_PER_SEC;
}

TEST(SpanCost, DISABLED_EveryDefinitionWithAndWithoutALimit) {
  const struct {
    int32_t code;
    uint32_t rowCount, snpCount;
  } cases[] = {{1, 200, 5000}, {1, 200, 20000}, {2, 1000, 100000}, {3, 1000, 100000},
               {4, 1000, 100000}};
  for (const auto& c : cases) {
    qm::AlleleMatrix matrix = Founder_mosaic(c.rowCount, c.snpCount, 17);
    for (uint32_t maxKb : {0u, 200u, 10u}) {
      size_t blockCount = 0;
      const double seconds = Seconds_of(c.code, matrix, maxKb, blockCount);
      std::printf("definition %d, %u x %u, limit %u kb: %.2f s processor time, %zu blocks\n", c.code, c.rowCount,
                  c.snpCount, maxKb, seconds, blockCount);
      std::fflush(stdout);
    }
  }
}

}  // namespace
