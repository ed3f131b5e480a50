#include "run/tag_evaluation.h"

#include <cmath>

#include "model/distinct_haplotypes.h"

namespace qm {

float Count_Entr(std::span<const float> weights, Console& io) {
  const float total = WeightSum(weights);
  if (total < 0.0001) {
    io.out << "wrong in Count_Entr!" << std::endl;
    return -1.0f;
  }
  // Each term is formed in double precision and the running entropy rounded
  // to single precision after every step, so the printed figure is the same
  // on every platform.
  float entropy = 0.0f;
  for (float weight : weights) {
    const double p = static_cast<double>(weight) / static_cast<double>(total);
    entropy = static_cast<float>(static_cast<double>(entropy) - p * std::log(p));
  }
  return entropy;
}

float Evaluate_tags(const AlleleMatrix& working, const RowWeights& weights,
                    std::span<const uint32_t> tags, Console& io) {
  if (working.empty()) return 0.0f;
  const DistinctHaplotypes haplotypes = Distinct_range(working, weights, 1, working.snpCount());
  const float all = Count_Entr(haplotypes.weights, io);
  float tagged = 0.0f;
  if (!tags.empty()) {
    const DistinctHaplotypes patterns = Distinct_columns(working, weights, tags);
    tagged = Count_Entr(patterns.weights, io);
  }
  return all - tagged;
}

}  // namespace qm
