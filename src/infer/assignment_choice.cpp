#include "infer/assignment_choice.h"

#include <algorithm>

#include "base/random.h"

namespace qm {

namespace {

// The candidates over count records whose subject keys and weights the two
// functions give.
template <typename KeyOf, typename WeightOf>
AssignmentCandidates Candidates_by(size_t count, KeyOf key_of, WeightOf weight_of,
                                   double threshold) {
  AssignmentCandidates candidates;
  size_t start = 0;
  while (start + 1 < count) {
    const uint64_t key = key_of(start);
    double largest = weight_of(start);  // an assignment's weight is its first record's
    size_t end = start;
    while (end + 1 < count && key_of(end) == key) {
      largest = std::max(largest, weight_of(end));
      end += 2;
    }
    // A threshold above 1 would leave no candidate; it means "largest only".
    const double bar = std::min(threshold, 1.0) * largest;
    candidates.start.push_back(candidates.position.size());
    for (size_t j = start; j < end; j += 2) {
      if (weight_of(j) >= bar) candidates.position.push_back(j);
    }
    // Weights that compare with nothing (not a number) leave no candidate;
    // then every assignment of the subject is one.
    if (candidates.position.size() == candidates.start.back()) {
      for (size_t j = start; j < end; j += 2) candidates.position.push_back(j);
    }
    start = end;
  }
  candidates.start.push_back(candidates.position.size());
  return candidates;
}

}  // namespace

std::vector<size_t> Draw_among(const AssignmentCandidates& candidates) {
  std::vector<size_t> chosen;
  if (candidates.start.empty()) return chosen;
  chosen.reserve(candidates.start.size() - 1);
  // Equal candidates are told apart by chance: one draw per subject, also
  // when there is a single candidate, so the generator moves the same way
  // whatever the weights are. The draws of single candidates are skipped in
  // one step until the next subject with a choice.
  uint64_t unmade = 0;
  for (size_t i = 0; i + 1 < candidates.start.size(); ++i) {
    const size_t first = candidates.start[i];
    const size_t count = candidates.start[i + 1] - first;
    if (count == 1) {
      ++unmade;
      chosen.push_back(candidates.position[first]);
      continue;
    }
    Skip_random(unmade);
    unmade = 0;
    const uint32_t pick = Uniform_choice(static_cast<uint32_t>(count));
    chosen.push_back(candidates.position[first + std::min<size_t>(pick, count - 1)]);
  }
  Skip_random(unmade);
  return chosen;
}

AssignmentCandidates Candidates_of(const CompactStore& store, double threshold) {
  return Candidates_by(
      store.prefixClass.size(), [&store](size_t i) { return Compact_key(store, i); },
      [&store](size_t i) { return store.weight[i]; }, threshold);
}

std::vector<size_t> Choose_assignments(std::span<HaplotypeInstance* const> records,
                                       double threshold) {
  return Draw_among(Candidates_by(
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
