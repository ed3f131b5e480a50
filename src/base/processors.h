// How many threads a run takes when the user does not say.
#pragma once

#include <cstdint>

namespace qm {

// The processors this process may run on (its affinity), at least 1.
uint32_t Available_processors();

}  // namespace qm
