#include "tags/population_scores.h"

#include <algorithm>
#include <functional>

#include "tags/capture_search.h"
#include "tags/cover_search.h"
#include "tags/measure_search.h"

namespace qm {

namespace {

// The value of a tag set in every population, and whether it reaches there.
struct JointScorer {
  const JointProblem& problem;
  StageObserver& io;
  uint64_t nodes = 0;     // tag sets scored by the exact search
  bool stopped = false;   // the node limit was passed

  float value(size_t p, std::span<const uint32_t> tags) const {
    return Population_value(problem.populations[p], problem.rule, tags, io);
  }
  std::vector<float> values(std::span<const uint32_t> tags) const {
    std::vector<float> all;
    for (size_t p = 0; p < problem.populations.size(); ++p) all.push_back(value(p, tags));
    return all;
  }
  bool reaches_all(const std::vector<float>& all) const {
    for (const float v : all) {
      if (!Population_reaches(v, problem.rule)) return false;
    }
    return true;
  }
  // One node of the exact search; false once past the limit.
  bool count_node() {
    ++nodes;
    if (problem.nodeLimit != 0 && nodes > problem.nodeLimit) stopped = true;
    return !stopped;
  }
};

// The haplotype criteria never score a finer grouping lower; capture's
// haplotype indicators change with every tag added, so it is not monotone.
bool Monotone(const JointRule& rule) { return rule.criterion != TagCriterion::kCapture; }

// Searches the sets of forced plus (size - forced) candidates, size by
// size from `from` up to below `below`, for the first (candidates in column
// order) that passes. Returns the size found with set filled, or `below`
// when none is; on a stop by the node limit, the first size not searched
// to its end (every smaller one holds no passing set).
uint32_t Smallest_passing(JointScorer& scorer, const std::vector<uint32_t>& forced,
                          const std::vector<uint32_t>& candidates, uint32_t from, uint32_t below,
                          const std::function<bool(std::span<const uint32_t>)>& passes,
                          bool monotone, std::vector<uint32_t>& set) {
  from = std::max<uint32_t>(from, static_cast<uint32_t>(forced.size()));
  for (uint32_t size = from; size < below; ++size) {
    const uint32_t need = size - static_cast<uint32_t>(forced.size());
    if (need > candidates.size()) return below;
    std::vector<uint32_t> chosen = forced;
    bool found = false;
    // Depth-first over the candidates from index `at`, `left` still to pick.
    std::function<void(size_t, uint32_t)> visit = [&](size_t at, uint32_t left) {
      if (found || scorer.stopped) return;
      if (left == 0) {
        if (!scorer.count_node()) return;
        if (passes(chosen)) {
          found = true;
          set = chosen;
        }
        return;
      }
      if (candidates.size() - at < left) return;
      if (monotone) {
        // Every set below holds at most the chosen and the rest.
        std::vector<uint32_t> widest = chosen;
        widest.insert(widest.end(), candidates.begin() + static_cast<std::ptrdiff_t>(at),
                      candidates.end());
        if (!scorer.count_node()) return;
        if (!passes(widest)) return;
      }
      for (size_t i = at; i + left <= candidates.size() && !found && !scorer.stopped; ++i) {
        chosen.push_back(candidates[i]);
        visit(i + 1, left - 1);
        chosen.pop_back();
      }
    };
    visit(0, need);
    if (found) return size;
    if (scorer.stopped) return size;
  }
  return below;
}

// Drops columns, last first (forced ones kept), while keep() holds.
std::vector<uint32_t> Thinned(std::vector<uint32_t> set, const std::vector<uint32_t>& forced,
                              const std::function<bool(std::span<const uint32_t>)>& keep) {
  for (size_t i = set.size(); i-- > 0;) {
    if (std::binary_search(forced.begin(), forced.end(), set[i])) continue;
    std::vector<uint32_t> fewer = set;
    fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
    if (keep(fewer)) set = std::move(fewer);
  }
  return set;
}

}  // namespace

PopulationBlock Population_block(const PopulationView& view, const JointRule& rule,
                                 uint32_t first, uint32_t last,
                                 std::span<const uint32_t> allowed) {
  PopulationBlock block;
  block.view = &view;
  for (uint32_t c = first; c <= last && c <= view.viewColumn.size(); ++c) {
    const uint32_t v = view.viewColumn[c - 1];
    if (v == 0) continue;
    if (block.first > block.last) block.first = v;
    block.last = v;
  }
  if (rule.criterion == TagCriterion::kCapture && block.first <= block.last) {
    std::vector<uint32_t> tags;
    for (const uint32_t c : allowed) {
      if (c >= first && c <= last && view.viewColumn[c - 1] != 0) tags.push_back(view.viewColumn[c - 1]);
    }
    std::sort(tags.begin(), tags.end());
    const std::vector<uint8_t> captured =
        Captured_in_block(view.rows, block.first, block.last, tags, rule.threshold);
    for (uint32_t v = block.first; v <= block.last; ++v) {
      if (captured[v - block.first] != 0) block.targets.push_back(v);
    }
  }
  return block;
}

QM_WITH_POPCNT void Mark_captured_by_tags(const PopulationView& view,
                                          std::span<const ColumnSpan> windows,
                                          std::span<const uint32_t> tags, float threshold,
                                          std::vector<uint8_t>& captured) {
  const CaptureRows& rows = view.rows;
  for (const uint32_t c : tags) {
    if (c == 0 || c > view.viewColumn.size() || view.viewColumn[c - 1] == 0) continue;
    const uint32_t t = view.viewColumn[c - 1];
    if (t > windows.size()) continue;
    const std::span<const uint64_t> tagBits = rows.column(t);
    for (uint32_t v = windows[t - 1].first; v <= windows[t - 1].last && v <= captured.size(); ++v) {
      if (captured[v - 1] != 0) continue;
      if (v == t || R2_reaches(rows.rowCount, rows.ones[v - 1], rows.ones[t - 1],
                               Both_count(rows.column(v), tagBits), threshold)) {
        captured[v - 1] = 1;
      }
    }
  }
}

void Drop_captured_targets(PopulationBlock& block, const std::vector<uint8_t>& captured) {
  std::vector<uint32_t> left;
  for (const uint32_t v : block.targets) {
    if (v > captured.size() || captured[v - 1] == 0) left.push_back(v);
  }
  block.targets = std::move(left);
}

float Population_value(const PopulationBlock& block, const JointRule& rule,
                       std::span<const uint32_t> tags, StageObserver& io) {
  if (block.first > block.last) return 1.0f;
  const PopulationView& view = *block.view;
  std::vector<uint32_t> own;
  for (const uint32_t c : tags) {
    if (c == 0 || c > view.viewColumn.size()) continue;
    const uint32_t v = view.viewColumn[c - 1];
    if (v >= block.first && v <= block.last) own.push_back(v);
  }
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  switch (rule.criterion) {
    case TagCriterion::kCoverage:
      if (!block.cover) {
        block.cover = std::make_shared<CoverScorer>(
            Make_cover_scorer(view.matrix, view.weights, block.first, block.last));
      }
      return Cover_scorer_share(view.matrix, *block.cover, own);
    case TagCriterion::kCapture: {
      if (block.targets.empty()) return 1.0f;
      const std::vector<uint8_t> captured =
          Captured_in_block(view.rows, block.first, block.last, own, rule.threshold);
      uint32_t count = 0;
      for (const uint32_t v : block.targets) count += captured[v - block.first];
      return count == block.targets.size()
                 ? 1.0f
                 : static_cast<float>(static_cast<double>(count) /
                                      static_cast<double>(block.targets.size()));
    }
    default:
      // The block's context is made once: a search scores many sets there.
      if (!block.scorer) {
        block.scorer = std::make_shared<MeasureScorer>(Make_measure_scorer(
            view.matrix, view.weights, rule.criterion, block.first, block.last, io));
      }
      return Measure_scorer_value(*block.scorer, own);
  }
}

bool Population_reaches(float value, const JointRule& rule) {
  if (rule.criterion == TagCriterion::kCapture) return value >= 1.0f;
  // As the panel judges a value: the threshold less the few rounding units
  // by which a quotient may fall below the sum the search compared.
  return static_cast<double>(value) >=
         static_cast<double>(rule.threshold) * (1.0 - 4.0 / 16777216.0);
}

JointAnswer Joint_search(const JointProblem& problem, StageObserver& io) {
  JointScorer scorer{problem, io};
  JointAnswer answer;
  const auto reaches_all = [&](std::span<const uint32_t> tags) {
    for (size_t p = 0; p < problem.populations.size(); ++p) {
      if (!Population_reaches(scorer.value(p, tags), problem.rule)) return false;
    }
    return true;
  };

  // Greedy: raise the lowest population first.
  std::vector<uint32_t> set = problem.forced;
  std::vector<uint32_t> left = problem.allowed;
  std::vector<float> values = scorer.values(set);
  while (!scorer.reaches_all(values) && !left.empty()) {
    size_t best = 0;
    float bestLow = -1.0f;
    double bestSum = -1.0;
    std::vector<float> bestValues;
    for (size_t i = 0; i < left.size(); ++i) {
      std::vector<uint32_t> trial = set;
      trial.push_back(left[i]);
      const std::vector<float> trialValues = scorer.values(trial);
      const float low = *std::min_element(trialValues.begin(), trialValues.end());
      double sum = 0.0;
      for (const float v : trialValues) sum += v;
      if (low > bestLow || (low == bestLow && sum > bestSum)) {
        best = i;
        bestLow = low;
        bestSum = sum;
        bestValues = trialValues;
      }
    }
    set.push_back(left[best]);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(best));
    values = std::move(bestValues);
  }
  std::sort(set.begin(), set.end());
  if (!scorer.reaches_all(values)) {
    // No allowed set reaches everywhere: the fewest columns that keep what
    // all of them reach in every population.
    const std::vector<float> best = values;
    set = Thinned(set, problem.forced, [&](std::span<const uint32_t> tags) {
      const std::vector<float> now = scorer.values(tags);
      for (size_t p = 0; p < now.size(); ++p) {
        if (now[p] < best[p]) return false;
      }
      return true;
    });
    answer.tags = set;
    answer.values = scorer.values(set);
    answer.reached = false;
    return answer;
  }
  set = Thinned(set, problem.forced, reaches_all);
  answer.tags = set;
  answer.reached = true;
  if (problem.greedy) {
    answer.values = scorer.values(answer.tags);
    return answer;
  }

  // Exact: each population's own smallest size bounds the joint one below.
  const uint32_t upper = static_cast<uint32_t>(answer.tags.size());
  const bool monotone = Monotone(problem.rule);
  uint32_t bound = static_cast<uint32_t>(problem.forced.size());
  for (size_t p = 0; p < problem.populations.size() && bound < upper; ++p) {
    const PopulationView& view = *problem.populations[p].view;
    std::vector<uint32_t> own;
    for (const uint32_t c : problem.allowed) {
      if (view.viewColumn[c - 1] != 0) own.push_back(c);
    }
    std::vector<uint32_t> found;
    // From the forced count, not from the bound so far: the population's
    // smallest set over its own columns may be smaller than the joint
    // set's share of them, and only its true size bounds the joint set.
    const uint32_t size = Smallest_passing(
        scorer, problem.forced, own, 0, upper,
        [&](std::span<const uint32_t> tags) {
          return Population_reaches(scorer.value(p, tags), problem.rule);
        },
        monotone, found);
    bound = std::max(bound, size);
    if (scorer.stopped) break;
  }
  answer.lowerBound = bound;
  if (!scorer.stopped && bound < upper) {
    std::vector<uint32_t> found;
    const uint32_t size = Smallest_passing(scorer, problem.forced, problem.allowed, bound, upper,
                                           reaches_all, monotone, found);
    if (!scorer.stopped && size < upper) {
      std::sort(found.begin(), found.end());
      answer.tags = found;
    }
    answer.lowerBound = std::max(bound, size);
  }
  answer.limited = scorer.stopped;
  if (!answer.limited) answer.lowerBound = static_cast<uint32_t>(answer.tags.size());
  answer.nodes = scorer.nodes;
  answer.values = scorer.values(answer.tags);
  return answer;
}

}  // namespace qm
