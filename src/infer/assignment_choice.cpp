#include "infer/assignment_choice.h"

#include <algorithm>

#include "base/random.h"

namespace qm {

namespace {

// The candidates of one subject, whose assignments' first records are
// first, first + 2, ..., end - 2, written from position[at] on (room for one
// per assignment); returns the position after the last.
template <typename WeightOf>
size_t Subject_candidates(size_t first, size_t end, WeightOf weight_of, double threshold,
                          size_t* position, size_t at) {
  // A single assignment is the candidate whatever its weight: it either
  // reaches the bar or, when nothing does, is taken as every assignment is.
  if (end - first <= 2) {
    position[at] = first;
    return at + 1;
  }
  double largest = weight_of(first);  // an assignment's weight is its first record's
  for (size_t j = first; j < end; j += 2) largest = std::max(largest, weight_of(j));
  // A threshold above 1 would leave no candidate; it means "largest only".
  const double bar = std::min(threshold, 1.0) * largest;
  const size_t from = at;
  for (size_t j = first; j < end; j += 2) {
    if (weight_of(j) >= bar) position[at++] = j;
  }
  // Weights that compare with nothing (not a number) leave no candidate;
  // then every assignment of the subject is one.
  if (at == from) {
    for (size_t j = first; j < end; j += 2) position[at++] = j;
  }
  return at;
}

// The candidates over count records whose subjects are runs of equal first
// keys (the key of an assignment's first record).
template <typename KeyOf, typename WeightOf>
AssignmentCandidates Candidates_by_key(size_t count, KeyOf key_of, WeightOf weight_of,
                                       double threshold) {
  AssignmentCandidates candidates;
  candidates.position.resize(count / 2);
  size_t at = 0;
  size_t start = 0;
  while (start + 1 < count) {
    const uint64_t key = key_of(start);
    size_t end = start;
    while (end + 1 < count && key_of(end) == key) end += 2;
    candidates.start.push_back(at);
    at = Subject_candidates(start, end, weight_of, threshold, candidates.position.data(), at);
    start = end;
  }
  candidates.start.push_back(at);
  candidates.position.resize(at);
  return candidates;
}

// Whether the compact store's subject bounds are those of its instances, as
// phasing leaves them (a store only loaded has none), with an instance left
// to every loaded subject. Neighbouring loaded subjects never share a key, so
// then every subject of the bounds is a run of equal keys.
bool Bounds_are_subjects(const CompactStore& store) {
  const std::vector<uint32_t>& bounds = store.subjectStart;
  const size_t count = store.prefixClass.size();
  if (bounds.size() < 2 || bounds.front() != 0 || bounds.back() != count || count % 2 != 0) {
    return false;
  }
  const size_t loadedSubjects =
      store.loadedSubject.empty() ? 0 : static_cast<size_t>(store.loadedSubject.back()) + 1;
  if (bounds.size() - 1 != loadedSubjects) return false;
  for (size_t j = 0; j + 1 < bounds.size(); ++j) {
    if (bounds[j] >= bounds[j + 1]) return false;
  }
  return true;
}

}  // namespace

namespace {

// One draw per subject among its candidates (count_of(subject) of them);
// take(subject, index) gets the index of the chosen one among the
// subject's own. Equal candidates are told apart by chance: one
// draw per subject, also when there is a single candidate, so the generator
// moves the same way whatever the weights are. The draws of single
// candidates are skipped in one step until the next subject with a choice.
template <typename CountOf, typename Take>
void Draw_each(size_t subjects, CountOf count_of, Take take) {
  uint64_t unmade = 0;
  for (size_t i = 0; i < subjects; ++i) {
    const size_t count = count_of(i);
    if (count == 1) {
      ++unmade;
      take(i, size_t{0});
      continue;
    }
    Skip_random(unmade);
    unmade = 0;
    const uint32_t pick = Uniform_choice(static_cast<uint32_t>(count));
    take(i, std::min<size_t>(pick, count - 1));
  }
  Skip_random(unmade);
}

}  // namespace

std::vector<size_t> Draw_among(const AssignmentCandidates& candidates) {
  std::vector<size_t> chosen;
  if (candidates.start.empty()) return chosen;
  const std::vector<size_t>& start = candidates.start;
  chosen.reserve(start.size() - 1);
  Draw_each(
      start.size() - 1, [&](size_t i) { return start[i + 1] - start[i]; },
      [&](size_t i, size_t pick) { chosen.push_back(candidates.position[start[i] + pick]); });
  return chosen;
}

std::vector<uint32_t> Draw_indices(std::span<const uint32_t> start, std::span<const uint32_t> group) {
  std::vector<uint32_t> chosen(group.size());
  Draw_each(
      group.size(), [&](size_t i) { return start[group[i] + 1] - start[group[i]]; },
      [&](size_t i, size_t pick) { chosen[i] = static_cast<uint32_t>(pick); });
  return chosen;
}

AssignmentCandidates Candidates_of(const CompactStore& store, double threshold) {
  const double* weight = store.weight.data();
  auto weight_of = [weight](size_t i) { return weight[i]; };
  if (!Bounds_are_subjects(store)) {
    return Candidates_by_key(
        store.prefixClass.size(), [&store](size_t i) { return Compact_key(store, i); }, weight_of,
        threshold);
  }
  // The bounds give every subject's assignments without reading a key.
  return Candidates_in_bounds(store.subjectStart, store.weight.data(), threshold);
}

AssignmentCandidates Candidates_in_bounds(std::span<const uint32_t> bounds, const double* weight,
                                          double threshold) {
  auto weight_of = [weight](size_t i) { return weight[i]; };
  AssignmentCandidates candidates;
  if (bounds.empty()) return candidates;
  const size_t subjects = bounds.size() - 1;
  candidates.start.resize(subjects + 1);
  candidates.position.resize((bounds.back() - bounds.front()) / 2);
  size_t* position = candidates.position.data();
  size_t at = 0;
  for (size_t j = 0; j < subjects; ++j) {
    candidates.start[j] = at;
    // A subject without assignments has no candidate.
    if (bounds[j + 1] <= bounds[j]) continue;
    at = Subject_candidates(bounds[j], bounds[j + 1], weight_of, threshold, position, at);
  }
  candidates.start[subjects] = at;
  candidates.position.resize(at);
  return candidates;
}

std::vector<size_t> Choose_assignments(std::span<HaplotypeInstance* const> records,
                                       double threshold) {
  return Draw_among(Candidates_by_key(
      records.size(), [records](size_t i) { return records[i]->subjectKey; },
      [records](size_t i) { return records[i]->weight; }, threshold));
}

std::vector<size_t> Choose_assignments(const CompactStore& store, double threshold) {
  return Draw_among(Candidates_of(store, threshold));
}

std::vector<size_t> Choose_assignments(const std::vector<InstancePtr>& records, double threshold) {
  std::vector<HaplotypeInstance*> references;
  references.reserve(records.size());
  for (const InstancePtr& record : records) references.push_back(record.get());
  return Choose_assignments(references, threshold);
}

}  // namespace qm
