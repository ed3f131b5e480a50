// The run's generators, put back together: the shared one (src/base/random.h)
// and the window fill-in's (src/impute/window_fill.h). Both faces, and any
// caller of Analyse that makes several runs in one process, start a run
// here, so that runs made one after another give the same results.
#pragma once

namespace qm {

// Puts every generator of a run back to its starting state.
void Reset_generators();

}  // namespace qm
