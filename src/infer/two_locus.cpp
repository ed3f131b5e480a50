// Two-locus haplotype frequencies by EM over pairs of unphased rows, and |D'|
// from them in single precision.
#include "infer/two_locus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "infer/em_engine.h"
#include "model/dprime.h"

namespace qm {

namespace {

// Slots planned per matrix row: two loci give at most four assignments per
// typed subject; the store grows for subjects missing at both.
constexpr uint64_t kSlotsPerRow = 4;

bool Columns_fit(const AlleleMatrix& working, const RowWeights& weights, uint32_t a, uint32_t b) {
  return a >= 1 && b >= 1 && std::max(a, b) <= working.snpCount() &&
         working.haplotypeCount() <= weights.size();
}

}  // namespace

bool Two_locus_cells(const AlleleMatrix& working, uint32_t a, uint32_t b,
                     std::array<float, 4>& cells) {
  const uint32_t m = working.haplotypeCount();
  CompactStore store;
  store.locusCount = 2;
  store.capacity = kSlotsPerRow * m;
  for (uint32_t r = 0; r + 1 < m; r += 2) {
    const int8_t first[2] = {static_cast<int8_t>(working.cell(r, a)),
                             static_cast<int8_t>(working.cell(r, b))};
    const int8_t second[2] = {static_cast<int8_t>(working.cell(r + 1, a)),
                              static_cast<int8_t>(working.cell(r + 1, b))};
    // Matrix cells are codes 0..3, which the store always holds.
    Load_assignment(store, r + 1, first, second);
  }
  if (!Phase_compact(store, LocusKind::kGenotype)) return false;
  const std::vector<uint32_t> distinct = Distinct_compact(store);
  // Any code other than 2 counts as allele 1. The engine's double
  // frequencies enter in single precision, added in the engine's order.
  cells = {0.0f, 0.0f, 0.0f, 0.0f};
  for (const uint32_t haplotype : distinct) {
    const int x = Compact_allele(store, haplotype, 0) == 2 ? 1 : 0;
    const int y = Compact_allele(store, haplotype, 1) == 2 ? 1 : 0;
    cells[2 * x + y] += static_cast<float>(Compact_frequency(store, haplotype));
  }
  return true;
}

Status Count_D_geno(const AlleleMatrix& working, const RowWeights& weights, uint32_t a,
                    uint32_t b, StageObserver& io, float& dprime) {
  dprime = 0.0f;
  if (!Columns_fit(working, weights, a, b)) {
    io.message("wrong in Count_D!");
    return Ok_status();
  }
  const uint32_t m = working.haplotypeCount();
  std::array<float, 4> cells{};
  if (!Two_locus_cells(working, a, b, cells)) {
    io.message("Insufficient memory");
    return Failed_status(StatusCode::kOutOfMemory);
  }
  const float weightSum = WeightSum(std::span<const float>(weights.data(), m));
  if (weightSum < 0.0001) {
    io.transcript("wrong in Count_D!\n", true);
    return Ok_status();
  }
  dprime = Dprime_steps(cells[0], cells[1], cells[2], cells[3]).dprime;
  return Ok_status();
}

}  // namespace qm
