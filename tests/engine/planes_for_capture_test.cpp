// The capture's planes made in the place of the working matrix: the same
// bits as the planes made beside it, whatever the run of columns and the
// threads, and the matrix given up.
#include "engine/planes_for_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "capture/capture_kernels.h"
#include "capture/genotype_two_locus.h"

namespace {

// rows x columns of every code (missing, allele 1, allele 2, unknown phase).
qm::AlleleMatrix Mixed_matrix(uint32_t rows, uint32_t columns, uint32_t seed) {
  qm::AlleleMatrix matrix(rows, columns);
  std::mt19937 draw(seed);
  for (uint32_t c = 1; c <= columns; ++c) {
    for (uint32_t r = 0; r < rows; ++r) matrix.set(r, c, static_cast<uint8_t>(draw() % 4));
  }
  return matrix;
}

TEST(PlanesForCapture, SameBitsAsPlanesMadeBesideTheMatrix) {
  struct Case {
    uint32_t rows;       // haplotype rows (odd: the last has no partner)
    uint32_t columns;    // SNP columns
    size_t runBytes;     // matrix bytes converted at a time
    uint32_t threads;    // threads making the planes
    bool genotypes;      // genotype planes made too
  };
  // Runs of one column, of a few pages (the matrix's pages are given back
  // between them), of more than the matrix, on one and three threads.
  const Case cases[] = {
      {256, 3000, 64, 1, true},       {256, 3000, 3 * 4096, 3, true},
      {255, 2000, 5 * 4096, 1, false}, {70, 500, 1 << 30, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << ", run " << c.runBytes
                                    << " bytes, " << c.threads << " threads");
    qm::AlleleMatrix matrix = Mixed_matrix(c.rows, c.columns, c.rows + c.columns);
    const qm::CapturePlanes beside = qm::Make_capture_planes(matrix, 1);
    const qm::GenotypePlanes genotypes = qm::Make_genotype_planes(matrix, 1);
    qm::CapturePlaneStore store;
    qm::Trade_matrix_for_planes(matrix, c.genotypes, c.threads, store, c.runBytes);
    EXPECT_TRUE(matrix.empty());
    ASSERT_TRUE(store.planes);
    EXPECT_EQ(store.planes->rowCount, beside.rowCount);
    EXPECT_EQ(store.planes->columnCount, beside.columnCount);
    EXPECT_EQ(store.planes->wordsPerColumn, beside.wordsPerColumn);
    EXPECT_EQ(store.planes->second, beside.second);
    EXPECT_EQ(store.planes->called, beside.called);
    ASSERT_EQ(static_cast<bool>(store.genotypes), c.genotypes);
    if (c.genotypes) {
      EXPECT_EQ(store.genotypes->sampleCount, genotypes.sampleCount);
      EXPECT_EQ(store.genotypes->wordsPerColumn, genotypes.wordsPerColumn);
      EXPECT_EQ(store.genotypes->dosage, genotypes.dosage);
    }
  }
}

}  // namespace
