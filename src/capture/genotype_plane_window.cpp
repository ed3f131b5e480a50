#include "capture/genotype_plane_window.h"

#include <algorithm>
#include <atomic>

namespace qm {

GenotypePlaneWindow Make_plane_window(const AlleleMatrix& matrix, uint32_t capacity, uint64_t key) {
  GenotypePlaneWindow window;
  window.matrix = &matrix;
  window.key = key;
  window.capacity = std::max(capacity, 2u);
  window.held.assign(window.capacity, 0);
  window.planes.sampleCount = matrix.haplotypeCount() / 2;
  window.planes.columnCount = window.capacity;
  window.planes.wordsPerColumn = (window.planes.sampleCount + 63) / 64;
  const size_t size = static_cast<size_t>(window.planes.wordsPerColumn) * window.capacity;
  for (std::vector<uint64_t>& plane : window.planes.dosage) plane.assign(size, 0);
  return window;
}

namespace {

// The slot (from 1) of column c, its planes made there when not held.
uint32_t Slot_of(GenotypePlaneWindow& window, uint32_t c) {
  const uint32_t slot = c % window.capacity;
  if (window.held[slot] != c) {
    Fill_column_planes(*window.matrix, c, window.planes, slot + 1);
    window.held[slot] = c;
  }
  return slot + 1;
}

}  // namespace

GenotypeTable Window_genotype_table(GenotypePlaneWindow& window, uint32_t a, uint32_t b) {
  // Two columns less than the capacity apart never share a slot.
  const uint32_t apart = a > b ? a - b : b - a;
  if (apart >= window.capacity) {
    window = Make_plane_window(*window.matrix, std::max(apart + 1, 2 * window.capacity), window.key);
  }
  const uint32_t slotA = Slot_of(window, a);
  const uint32_t slotB = Slot_of(window, b);
  return Genotype_table(window.planes, slotA, slotB);
}

uint32_t Plink_pair_window(std::span<const int64_t> positions, std::span<const uint32_t> runs,
                           uint32_t maxKb) {
  const int64_t maxBases = static_cast<int64_t>(maxKb) * 1000;
  const size_t n = positions.size();
  const auto sameRun = [&](size_t x, size_t y) { return runs.size() != n || runs[x] == runs[y]; };
  uint32_t widest = 1;
  size_t k = 0;  // the farthest column before the current one within reach
  for (size_t last = 0; last < n; ++last) {
    // Positions grow along a run, so the farthest column within reach only
    // moves on as last does; a new run starts at last itself.
    if (!sameRun(k, last)) k = last;
    while (k < last && (!sameRun(k, last) || (maxBases != 0 && positions[last] - positions[k] > maxBases))) ++k;
    widest = std::max(widest, static_cast<uint32_t>(last - k + 1));
  }
  return widest;
}

uint64_t Next_plane_window_key() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1);
}

}  // namespace qm
