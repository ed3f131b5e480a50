// The choice of one assignment per subject among its most probable ones,
// shared by the whole-sample inference, the EM completion and the
// within-block phasing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "infer/em_engine.h"

namespace qm {

// For every subject of the subject-ordered records (a run of assignments,
// records 2i and 2i+1, whose first records carry the same key), chooses one
// assignment among those whose weight is at least threshold x the subject's
// largest weight (a threshold above 1 counts as 1; weights that compare with
// nothing leave every assignment a candidate) by exactly one draw of the
// process-wide generator, also for a single candidate. Returns the position
// of the chosen assignment's first record, one entry per subject in subject
// order. A trailing record without a partner is no assignment.
std::vector<size_t> Choose_assignments(std::span<HaplotypeInstance* const> records,
                                       double threshold);
std::vector<size_t> Choose_assignments(const std::vector<InstancePtr>& records, double threshold);
// The same over the instances of a compact store.
std::vector<size_t> Choose_assignments(const CompactStore& store, double threshold);

// The choice in two steps: the candidates of every subject (no draw), then
// one draw per subject among them, in subject order.
struct AssignmentCandidates {
  std::vector<size_t> start;     // per subject: its first candidate, then the count
  std::vector<size_t> position;  // the candidates' first records, subject after subject
};
AssignmentCandidates Candidates_of(const CompactStore& store, double threshold);
// The candidates of subjects given by the bounds of their instances (each
// subject's first instance, then the count), with the instances' weights; a
// subject without instances has none.
AssignmentCandidates Candidates_in_bounds(std::span<const uint32_t> bounds, const double* weight,
                                          double threshold);
std::vector<size_t> Draw_among(const AssignmentCandidates& candidates);
// The same draws from the subjects' candidate counts alone, where subjects
// share their candidates by groups (start: each group's first candidate,
// then the count; group: each subject's group): per subject, the index of
// the chosen candidate among its group's.
std::vector<uint32_t> Draw_indices(std::span<const uint32_t> start, std::span<const uint32_t> group);

}  // namespace qm
