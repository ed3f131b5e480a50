/*
 * Resets two random sources, neither call taking a seed.
 */
#include "engine/generators.h"

#include "base/random.h"
#include "impute/window_fill.h"

namespace qm {

void Reset_generators() {
  Reset_random();
  Reset_next_random();
}

}  // namespace qm
