// Phasing against samples of known phase: the known haplotypes come back
// exactly as given (a missing cell and a lone haplotype too), the unknown
// samples get a pair of haplotypes carried by the known ones, whichever
// method phases them; shapes that cannot be phased are refused.
#include "infer/known_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/matrix_fixtures.h"

namespace {

using qmtest::Matrix_of;
using qmtest::Rows_of;

// Four haplotypes over 12 SNPs; every known sample carries two of them, so
// the only pairs the panel makes likely for a genotype are of these four.
const std::vector<std::string> kPanel = {"111111111111", "222222222222", "121212121212",
                                         "211221122112"};

TEST(KnownPhase, KeepsKnownRowsAndPhasesTheOthersFromThem) {
  std::vector<std::string> text;
  std::vector<uint32_t> sample;
  std::vector<uint8_t> known;
  for (uint32_t k = 0; k < 24; ++k) {
    text.push_back(kPanel[k % 4]);
    text.push_back(kPanel[(k / 4 + k + 1) % 4]);
    sample.insert(sample.end(), {k, k});
    known.push_back(1);
  }
  text[5][3] = '0';  // a known row's missing cell stays missing
  // A lone known haplotype (a haploid sample).
  text.push_back(kPanel[2]);
  sample.push_back(24);
  known.push_back(1);
  // Two unknown samples: panel 1 with panel 3, and panel 0 with panel 2,
  // their alleles given in an order that is no phase.
  const std::vector<std::pair<int, int>> truth = {{1, 3}, {0, 2}};
  for (const auto& [a, b] : truth) {
    std::string low, high;
    for (size_t j = 0; j < kPanel[a].size(); ++j) {
      low += std::min(kPanel[a][j], kPanel[b][j]);
      high += std::max(kPanel[a][j], kPanel[b][j]);
    }
    const uint32_t s = static_cast<uint32_t>(known.size());
    text.push_back(low);
    text.push_back(high);
    sample.insert(sample.end(), {s, s});
    known.push_back(0);
  }
  const qm::AlleleMatrix rows = Matrix_of(text);
  for (const qm::KnownPhaseMethod method :
       {qm::KnownPhaseMethod::kLigation, qm::KnownPhaseMethod::kWhole}) {
    SCOPED_TRACE(method == qm::KnownPhaseMethod::kLigation ? "ligation" : "whole");
    qm::PhasingResult result;
    ASSERT_TRUE(qm::Is_ok(qm::Phase_with_known(rows, sample, known, method, result)));
    const std::vector<std::string> out = Rows_of(result.haplotypes);
    ASSERT_EQ(out.size(), text.size());
    for (size_t r = 0; r + 4 < text.size(); ++r) EXPECT_EQ(out[r], text[r]) << "row " << r;
    for (size_t u = 0; u < truth.size(); ++u) {
      const size_t r = text.size() - 4 + 2 * u;
      std::vector<std::string> got = {out[r], out[r + 1]};
      std::vector<std::string> want = {kPanel[truth[u].first], kPanel[truth[u].second]};
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << "unknown sample " << u;
    }
  }
}

TEST(KnownPhase, RefusesWhatCannotBePhased) {
  const qm::AlleleMatrix rows = Matrix_of({"1212", "2121", "1122"});
  qm::PhasingResult result;
  // Nothing to phase: every sample known.
  EXPECT_EQ(qm::Phase_with_known(rows, std::vector<uint32_t>{0, 0, 1}, std::vector<uint8_t>{1, 1},
                                 qm::KnownPhaseMethod::kLigation, result).code,
            qm::StatusCode::kBadInput);
  // An unknown sample of one row.
  EXPECT_EQ(qm::Phase_with_known(rows, std::vector<uint32_t>{0, 0, 1}, std::vector<uint8_t>{1, 0},
                                 qm::KnownPhaseMethod::kLigation, result).code,
            qm::StatusCode::kBadInput);
  // A row without a sample.
  EXPECT_EQ(qm::Phase_with_known(rows, std::vector<uint32_t>{0, 0}, std::vector<uint8_t>{0},
                                 qm::KnownPhaseMethod::kLigation, result).code,
            qm::StatusCode::kBadInput);
}

}  // namespace
