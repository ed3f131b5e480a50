// The capture's bit planes made in the place of the working matrix, for a
// run in which nothing reads the matrix once the blocks are cut and tagged:
// the planes hold the same cells, so keeping both would hold the input
// twice while the capture runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/allele_matrix.h"
#include "engine/analysis_settings.h"
#include "engine/capture_report.h"
#include "engine/panel.h"

namespace qm {

// True when, after the partition, only the capture's planes read the
// matrix: no --populations, no LD picture, table or viewer, and a panel step
// that reads no block patterns (the capture criterion, or a choice that asks
// for nothing beyond the blocks' marks). panelChoice is the choice the panel
// step is given.
bool Matrix_only_feeds_capture(const AnalysisSettings& o, bool populations,
                               const PanelChoice& panelChoice);

// Puts the planes of matrix in store (the genotype planes first, when the
// rows are phased within blocks, then the capture planes) and leaves the
// matrix empty: its storage is given back to the system as the planes are
// made, a run of columns at a time (about runBytes of the matrix), so that
// the two are never held whole together. The planes are those
// Make_capture_planes and Make_genotype_planes make, with any number of
// threads and any run.
// Puts the planes of matrix in store beside it (the genotype planes too,
// when the rows are phased within blocks): for a run that still reads the
// matrix, so that the capture criterion and the capture report share one
// set of planes.
void Make_planes_beside(const AlleleMatrix& matrix, bool genotypePlanes, uint32_t threadCount,
                        CapturePlaneStore& store);

inline constexpr size_t kTradeRunBytes = size_t{2} << 20;
void Trade_matrix_for_planes(AlleleMatrix& matrix, bool genotypePlanes, uint32_t threadCount,
                             CapturePlaneStore& store, size_t runBytes = kTradeRunBytes);

}  // namespace qm
