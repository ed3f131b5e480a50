#include "infer/assignment_choice.h"

#include <algorithm>

#include "base/random.h"

namespace qm {

std::vector<size_t> Choose_assignments(std::span<HaplotypeInstance* const> records,
                                       double threshold) {
  std::vector<size_t> chosen;
  std::vector<size_t> candidates;
  size_t start = 0;
  while (start + 1 < records.size()) {
    const uint64_t key = records[start]->subjectKey;
    double largest = records[start]->weight;  // an assignment's weight is its first record's
    size_t end = start;
    while (end + 1 < records.size() && records[end]->subjectKey == key) {
      largest = std::max(largest, records[end]->weight);
      end += 2;
    }
    // A threshold above 1 would leave no candidate; it means "largest only".
    const double bar = std::min(threshold, 1.0) * largest;
    candidates.clear();
    for (size_t j = start; j < end; j += 2) {
      if (records[j]->weight >= bar) candidates.push_back(j);
    }
    // Weights that compare with nothing (not a number) leave no candidate;
    // then every assignment of the subject is one.
    if (candidates.empty()) {
      for (size_t j = start; j < end; j += 2) candidates.push_back(j);
    }
    // Equal candidates are told apart by chance: one draw per subject, also
    // when there is a single candidate, so the generator moves the same way
    // whatever the weights are.
    const uint32_t pick = Uniform_choice(static_cast<uint32_t>(candidates.size()));
    chosen.push_back(candidates[std::min<size_t>(pick, candidates.size() - 1)]);
    start = end;
  }
  return chosen;
}

std::vector<size_t> Choose_assignments(const std::vector<InstancePtr>& records, double threshold) {
  std::vector<HaplotypeInstance*> references;
  references.reserve(records.size());
  for (const InstancePtr& record : records) references.push_back(record.get());
  return Choose_assignments(references, threshold);
}

}  // namespace qm
