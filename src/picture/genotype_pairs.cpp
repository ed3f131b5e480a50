#include "picture/genotype_pairs.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "infer/em_engine.h"

namespace qm {

namespace {

// Slots planned per matrix row, as the two-locus |D'| of the blocks plans them.
constexpr uint64_t kSlotsPerRow = 4;

}  // namespace

PairLd Genotype_pair_ld(const RowMatrix& working, const RowWeights& weights, uint32_t m, uint32_t a,
                        uint32_t b) {
  if (a < 1 || b < 1 || m > working.rows.size() || m > weights.size()) return PairLd{};
  const uint32_t last = std::max(a, b);
  for (uint32_t r = 0; r < m; ++r) {
    if (working.rows[r].size() <= last) return PairLd{};
  }
  if (WeightSum(std::span<const float>(weights.data(), m)) < 0.0001) return PairLd{};

  // The same engine run as Count_D_geno: every subject's two rows at a and b.
  EngineLoci& loci = engineLoci();
  loci.locusCount = 2;
  InstanceStore store;
  store.capacity = kSlotsPerRow * m;
  store.subjectOrdered.reserve(m);
  for (uint32_t r = 0; r + 1 < m; r += 2) {
    for (uint32_t row = r; row <= r + 1; ++row) {
      const int8_t alleles[2] = {static_cast<int8_t>(working.rows[row][a]),
                                 static_cast<int8_t>(working.rows[row][b])};
      store.subjectOrdered.push_back(New_instance(r + 1, 0.0, 1.0, alleles));
    }
  }
  loci.phasedCount = 0;
  if (!Phase_loci(store, LocusKind::kGenotype)) {
    loci.locusCount = 0;
    return PairLd{};
  }
  const std::vector<HaplotypeInstance*> distinct = Distinct_by_frequency(store);
  loci.locusCount = 0;

  // The four two-locus frequencies in float, added in the engine's order;
  // any code other than 2 counts as allele 1.
  std::array<float, 4> cells{0.0f, 0.0f, 0.0f, 0.0f};
  for (const HaplotypeInstance* haplotype : distinct) {
    const uint32_t cell = 2u * (haplotype->alleles[0] == 2 ? 1u : 0u) + (haplotype->alleles[1] == 2 ? 1u : 0u);
    cells[cell] += static_cast<float>(haplotype->frequency);
  }
  // The frequencies are already shares: a total of 1 leaves them unchanged
  // (x / 1 is exact), so |D'| takes Count_D_geno's steps.
  return Pair_ld_from_cells(cells, 1.0f);
}

}  // namespace qm
