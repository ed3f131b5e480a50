#include "engine/planes_for_capture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "capture/capture_kernels.h"
#include "capture/genotype_two_locus.h"

namespace qm {

namespace {

// Gives back to the system the whole pages of the matrix's storage that hold
// columns before `end` (1-based): their cells are in the planes already and
// are never read again; the matrix is emptied once every column is done.
// The pages are the matrix's own (it is held for writing by the caller), so
// the advice changes no cell another part of the run reads.
void Release_columns_before(AlleleMatrix& matrix, uint32_t end) {
  const std::span<const std::byte> storage = matrix.reservedStorage();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t used = std::min(storage.size(), static_cast<size_t>(end - 1) *
                                                   matrix.wordsPerColumn() * sizeof(uint64_t));
  const uintptr_t start = reinterpret_cast<uintptr_t>(storage.data());
  const uintptr_t from = (start + page - 1) / page * page;
  const uintptr_t to = (start + used) / page * page;
  if (to <= from) return;
  // Failure only leaves the pages held: the result is the same.
  madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

bool Matrix_only_feeds_capture(const AnalysisSettings& o, bool populations,
                               const PanelChoice& panelChoice) {
  if (populations || o.plot || o.ldTable || o.html) return false;
  if (o.tags == TagCriterion::kCapture) return true;
  return !panelChoice.active();
}

void Make_planes_beside(const AlleleMatrix& matrix, bool genotypePlanes, uint32_t threadCount,
                        CapturePlaneStore& store) {
  if (genotypePlanes) {
    store.genotypes =
        std::make_shared<const GenotypePlanes>(Make_genotype_planes(matrix, threadCount));
  }
  store.planes = std::make_shared<const CapturePlanes>(Make_capture_planes(matrix, threadCount));
}

void Trade_matrix_for_planes(AlleleMatrix& matrix, bool genotypePlanes, uint32_t threadCount,
                             CapturePlaneStore& store, size_t runBytes) {
  if (genotypePlanes) {
    store.genotypes =
        std::make_shared<const GenotypePlanes>(Make_genotype_planes(matrix, threadCount));
  }
  CapturePlanes planes;
  planes.rowCount = matrix.haplotypeCount();
  planes.columnCount = matrix.snpCount();
  planes.wordsPerColumn = (planes.rowCount + 63) / 64;
  const size_t size = static_cast<size_t>(planes.wordsPerColumn) * planes.columnCount;
  // Reserved, not written: a page of the planes is taken only when a run of
  // columns fills it.
  planes.second.reserve(size);
  planes.called.reserve(size);
  const size_t columnBytes = std::max<size_t>(1, size_t{matrix.wordsPerColumn()} * sizeof(uint64_t));
  // The default run is large enough that the threads share it well and
  // small beside any input worth the trade.
  const uint32_t runColumns = static_cast<uint32_t>(std::max<size_t>(1, runBytes / columnBytes));
  std::vector<uint32_t> columns;
  for (uint32_t first = 1; first <= planes.columnCount; first += runColumns) {
    const uint32_t end = static_cast<uint32_t>(
        std::min<size_t>(size_t{planes.columnCount} + 1, size_t{first} + runColumns));
    columns.resize(end - first);
    std::iota(columns.begin(), columns.end(), first);
    // The run's planes come from the one function that makes planes, so the
    // cells are the same bits as when the whole matrix is converted at once.
    const CapturePlanes part = Make_capture_planes(matrix.keepColumns(columns), threadCount);
    planes.second.insert(planes.second.end(), part.second.begin(), part.second.end());
    planes.called.insert(planes.called.end(), part.called.begin(), part.called.end());
    Release_columns_before(matrix, end);
  }
  matrix = AlleleMatrix();
  store.planes = std::make_shared<const CapturePlanes>(std::move(planes));
}

}  // namespace qm
