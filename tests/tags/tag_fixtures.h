// Small blocks for the tag-search tests: matrices written as digit strings,
// a console on string streams, and a brute-force check of row separation.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "model/allele_matrix.h"
#include "base/console.h"
#include "base/stage_observer.h"
#include "support/matrix_fixtures.h"
#include "tags/tag_params.h"

namespace qm {

// A working matrix whose row r holds the digits of rows[r] as the codes of
// SNPs 1, 2, ...
inline AlleleMatrix Matrix_of(const std::vector<std::string>& rows) {
  return qmtest::Matrix_of(rows);
}

// Short names of the choices, for the tables of cases.
inline constexpr TagCriterion kCover = TagCriterion::kCoverage;
inline constexpr TagCriterion kDiversity = TagCriterion::kDiversity;
inline constexpr TagCriterion kRsquare = TagCriterion::kRSquare;
inline constexpr TagSearch kExact = TagSearch::kExact;
inline constexpr TagSearch kGreedy = TagSearch::kGreedy;

// Tag parameters of a criterion, search, threshold and block definition.
inline TagParams Tag_params(TagCriterion criterion, TagSearch search, float tagThreshold,
                            BlockDefinition blocks = BlockDefinition::kMeanDprime,
                            float commonThreshold = 0.05f) {
  TagParams params;
  params.criterion = criterion;
  params.search = search;
  params.tagThreshold = tagThreshold;
  params.commonThreshold = commonThreshold;
  params.coverageDefinition = blocks == BlockDefinition::kCoverage;
  return params;
}

// A console on strings; its input answers every pause.
struct TestConsole {
  std::istringstream in{"x x x x x x x x x x"};
  std::ostringstream out;
  std::ostringstream err;
  Console console{in, out, err};
  ConsoleObserver observer{console};  // what the searches tell, on the console
};

// Rows 0..count-1.
inline std::vector<uint32_t> All_rows(uint32_t count) {
  std::vector<uint32_t> rows(count);
  for (uint32_t r = 0; r < count; ++r) rows[r] = r;
  return rows;
}

// True when every two listed rows differ at some SNP of the set.
inline bool Separates(const AlleleMatrix& matrix, const std::vector<uint32_t>& rows,
                      const std::vector<uint32_t>& snps) {
  for (size_t x = 0; x < rows.size(); ++x) {
    for (size_t y = x + 1; y < rows.size(); ++y) {
      bool differ = false;
      for (uint32_t s : snps) differ = differ || matrix.cell(rows[x], s) != matrix.cell(rows[y], s);
      if (!differ) return false;
    }
  }
  return true;
}

// The SNPs of a bit mask over the block first..first+width-1, ascending.
inline std::vector<uint32_t> Snps_of_mask(uint32_t first, uint32_t width, uint32_t mask) {
  std::vector<uint32_t> snps;
  for (uint32_t b = 0; b < width; ++b) {
    if (mask >> b & 1) snps.push_back(first + b);
  }
  return snps;
}

// r square of two 0/1 columns in double, worked out plainly for the
// brute-force capture rules of the tests (0 when either is constant).
inline double Plain_r2(const std::vector<int>& a, const std::vector<int>& b) {
  const double n = static_cast<double>(a.size());
  double na = 0, nb = 0, nab = 0;
  for (size_t r = 0; r < a.size(); ++r) {
    na += a[r];
    nb += b[r];
    nab += a[r] * b[r];
  }
  if (na == 0 || na == n || nb == 0 || nb == n) return 0.0;
  const double d = n * nab - na * nb;
  return d * d / (na * (n - na) * nb * (n - nb));
}

}  // namespace qm
