// Small hand-made matrices and a scripted tag selection for the block tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blocks/block_definitions.h"
#include "blocks/block_method.h"
#include "blocks/block_params.h"
#include "model/allele_matrix.h"
#include "model/block_list.h"
#include "base/console.h"
#include "base/stage_observer.h"
#include "support/matrix_fixtures.h"

namespace qmtest {

using Span = std::pair<uint32_t, uint32_t>;  // first and last SNP of a stretch

// A block test: the console keeps what the call prints.
class BlockTest : public ::testing::Test {
 protected:
  std::istringstream in;
  std::ostringstream out, err;
  qm::Console console{in, out, err};
  qm::ConsoleObserver io{console};  // what the block stages tell, on the console
};

// The pattern `count` times, appended to `rows`.
inline void Add_rows(std::vector<std::string>& rows, const std::string& pattern, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) rows.push_back(pattern);
}

// The definition of the table's entry number code (1 coverage, 2 mean |D'|,
// 3 confidence limits, 4 four gametes), so that a test may loop over them.
inline qm::BlockDefinition Definition_of(int32_t code) {
  return qm::Block_definitions()[static_cast<size_t>(code - 1)].definition;
}

// Block parameters of a definition's entry number, with the coverage
// thresholds given.
inline qm::BlockParams Params_of(int32_t code, float alpha = 0.8f,
                                 float commonThreshold = 0.05f) {
  qm::BlockParams params;
  params.definition = Definition_of(code);
  params.alpha = alpha;
  params.commonThreshold = commonThreshold;
  return params;
}

// A stand-in for the tag searches: the tag count of a stretch comes from a
// table (a negative entry: not a block); stretches not in the table get
// `defaultTags` (negative: not a block). Every call is recorded.
struct ScriptedTags {
  std::map<Span, int> tags;  // scripted tag count per stretch
  int defaultTags = 1;       // tag count of stretches not in the table
  std::vector<Span> calls;   // stretches evaluated, in call order

  qm::StretchEvaluator Evaluator() {
    return [this](uint32_t first, uint32_t last) -> std::unique_ptr<qm::BlockRecord> {
      calls.push_back({first, last});
      auto found = tags.find({first, last});
      const int count = found == tags.end() ? defaultTags : found->second;
      if (count < 0) return nullptr;
      auto record = std::make_unique<qm::BlockRecord>(first, last);
      record->tagCount = static_cast<uint32_t>(count);
      for (int t = 0; t < count; ++t) record->tagPositions.push_back(static_cast<int32_t>(first));
      return record;
    };
  }
};

// The blocks of a list from the start of the sequence to its end, checking
// on the way that the list's counts agree with its records.
inline std::vector<Span> Blocks_of(const qm::BlockList& list) {
  std::vector<Span> blocks;
  uint32_t tags = 0;
  for (const qm::BlockRecord* record = list.head.get(); record; record = record->next.get()) {
    blocks.insert(blocks.begin(), {record->firstColumn, record->lastColumn});
    tags += record->tagCount;
  }
  if (blocks.size() != list.blockCount || tags != list.tagTotal) blocks.push_back({0, 0});
  return blocks;
}

}  // namespace qmtest
