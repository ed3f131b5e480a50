// Phasing by kind: subjects loaded with the same rows and weights follow the
// same path through every step of the engine, so a block of many subjects of
// few kinds keeps one copy of each kind's assignments.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "infer/engine_data.h"

namespace qm {

// Whether phasing the loaded store by kind pays (its kinds known): many
// subjects to a kind.
bool By_kinds_pays(const CompactStore& store);

// Phase_compact's loop by kind, from the loaded store with its kinds known;
// the store's arrays at its end are those the loop over subjects leaves
// (the haplotype order aside, left to Order_for_closing). Returns false
// when a locus could not be added.
bool Phase_kinds(CompactStore& store, LocusKind locusKind);
// Phase_kinds of stores that come one after another: next() gives the next
// store to phase (null: none is left), and done(store, phased) hands each
// back, phased as Phase_kinds phases it alone, as soon as it is done. Up to
// kSumsTogether stores are phased at once, and the M steps' sums of all of
// them are added in one walk: each sum waits on its own previous addition,
// and the processor adds for the others meanwhile. A store whose sums are
// added goes on while the others' are still being added, and a store done
// leaves its place to the next.
void Phase_kinds_stream(const std::function<CompactStore*()>& next,
                        const std::function<void(CompactStore&, bool)>& done, LocusKind locusKind);

}  // namespace qm
