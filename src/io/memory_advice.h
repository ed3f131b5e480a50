// Advice to the system on how to back large buffers.
#pragma once

#include <cstddef>
#include <span>

namespace qm {

// Asks the system to back the whole 2 MB pages inside a large buffer that is
// about to be written (the cells of a genome-scale matrix) with large pages,
// so that writing it first takes a few hundred page faults instead of tens of
// thousands. Only advice: where the system has none, or declines, nothing
// changes, and the contents never depend on it.
void Advise_large_pages(std::span<const std::byte> buffer);

}  // namespace qm
