#include "tags/measure_search.h"

#include <cmath>

#include "tags/search_limit.h"

namespace qm {

namespace {

// Pair distances are kept in a table up to this many row patterns.
constexpr uint32_t kDistanceTableEntries = 2048;

enum class Criterion { kDiversity, kRsquare };

// The sum over the block of the absolute code differences of two entries.
uint64_t Compute_distance(const SearchContext& context, uint32_t a, uint32_t b) {
  uint64_t distance = 0;
  const size_t stride = context.entryCount;
  const uint32_t width = context.last - context.first + 1;
  for (uint32_t s = 0; s < width; ++s) {
    const int64_t difference = static_cast<int64_t>(context.codes[s * stride + a]) -
                               static_cast<int64_t>(context.codes[s * stride + b]);
    distance += static_cast<uint64_t>(difference < 0 ? -difference : difference);
  }
  return distance;
}

void Prepare_distances(SearchContext& context) {
  if (context.distancesPrepared) return;
  context.distancesPrepared = true;
  const uint32_t width = context.last - context.first + 1;
  int64_t lowest = 0;
  int64_t highest = 0;
  for (size_t i = 0; i < context.codes.size(); ++i) {
    if (i == 0 || context.codes[i] < lowest) lowest = context.codes[i];
    if (i == 0 || context.codes[i] > highest) highest = context.codes[i];
  }
  context.maxDistance = static_cast<uint64_t>(highest - lowest) * width;
  // Every term is then an integer below 2^24, exact in single precision, and
  // every partial sum an integer below 2^53, exact in double precision: the
  // sum of pair counts times distances is the value the row-by-row sum gives.
  const double n = context.rowCount;
  context.exactCounts = context.unitWeights && context.maxDistance < (uint64_t{1} << 24) &&
                        n * n * static_cast<double>(context.maxDistance) < 9007199254740992.0;
  const uint32_t entries = context.entryCount;
  if (context.maxDistance < (uint64_t{1} << 32) && entries <= kDistanceTableEntries) {
    context.distances.assign(static_cast<size_t>(entries) * entries, 0);
    for (uint32_t a = 0; a < entries; ++a) {
      for (uint32_t b = a + 1; b < entries; ++b) {
        const auto distance = static_cast<uint32_t>(Compute_distance(context, a, b));
        context.distances[static_cast<size_t>(a) * entries + b] = distance;
        context.distances[static_cast<size_t>(b) * entries + a] = distance;
      }
    }
  }
}

uint64_t Entry_distance(const SearchContext& context, uint32_t a, uint32_t b) {
  if (!context.distances.empty()) {
    return context.distances[static_cast<size_t>(a) * context.entryCount + b];
  }
  return Compute_distance(context, a, b);
}

// The score of a node: the share of the block's variation its SNPs capture.
float Node_score(SearchContext& context, const SearchNode& node, Criterion criterion,
                 std::span<const float> minorFreq, float norm) {
  if (criterion == Criterion::kRsquare) return Rsquare_sum(context, node, minorFreq) / norm;
  return 1.0f - Diversity_left(context, node) / norm;
}

// The rows carrying code 1 at snp in each group of the node.
void Count_ones(const SearchContext& context, const SearchNode& node, uint32_t snp,
                std::vector<uint32_t>& counts) {
  counts.assign(node.groupCount, 0);
  uint32_t* countOf = counts.data();
  const uint32_t* groupOf = node.groupOf.data();
  const uint32_t* entrySizes = context.entrySizes.data();
  const uint32_t offset = snp - context.first;
  const uint32_t* entry = context.onesEntries.data() + context.onesStart[offset];
  const uint32_t* end = context.onesEntries.data() + context.onesStart[offset + 1];
  for (; entry != end; ++entry) countOf[groupOf[*entry]] += entrySizes[*entry];
  if (context.listsSecond[offset] != 0) {
    const uint32_t* sizes = node.groupSizes.data();
    for (uint32_t g = 0; g < node.groupCount; ++g) countOf[g] = sizes[g] - countOf[g];
  }
}

// An upper bound, in double precision, on the r-square sum that the search
// computes for any grouping that the given grouping refines. The sum for a
// grouping is, exactly, the sum over the SNPs of v(1 - v) minus the variance
// left within its groups; a finer grouping leaves no more variance (the
// within-group variance is concave in the group's allele share), so the
// exact sum of the given grouping bounds the exact sum of every coarser
// one. The single-precision evaluation of the search can exceed that exact
// sum only by its rounding: per SNP about (groups / 4 + 7) units of 2^-24,
// plus the rounding of the running sum; the allowance added here is more
// than twice that. Valid for unit weights only.
double Rsquare_bound(const SearchContext& context, const SearchNode& node,
                     std::span<const float> minorFreq) {
  const double n = context.rowCount;
  const uint32_t width = context.last - context.first + 1;
  std::vector<uint32_t> onesCount(node.groupCount);
  double total = 0.0;
  for (uint32_t s = context.first; s <= context.last && s >= context.first; ++s) {
    const float v = minorFreq[s - context.first];
    if (!(static_cast<double>(v) >= 0.0001 && static_cast<double>(v) <= 0.9999)) continue;
    Count_ones(context, node, s, onesCount);
    double inner = 0.0;
    for (uint32_t g = 0; g < node.groupCount; ++g) {
      if (onesCount[g] == 0 || onesCount[g] == node.groupSizes[g]) continue;
      const double ones = onesCount[g];
      inner += ones / n * (1.0 - ones / node.groupSizes[g]);
    }
    const double vd = v;
    total += vd * (1.0 - vd) - inner;
  }
  const double unit = 1.0 / 16777216.0;
  const double allowance =
      2.0 * width * (static_cast<double>(context.entryCount) + width + 16.0) * unit;
  return total + allowance + 1e-9 * (total < 0 ? -total : total);
}

// Whether a node whose SNPs are drawn from the given node's chosen SNPs and
// candidates can reach the threshold: the grouping by all of them is the
// finest such a node can have, and no coarser grouping scores more.
enum class Reach {
  kCannot,     // certainly not: the subtree can be left out
  kMay,        // perhaps (or it cannot be shown, as with uneven weights)
  kMayClearly, // perhaps, and so does any node whose finest grouping is finer
};

// kCannot when no node below can reach the threshold; kMay whenever that
// cannot be shown with certainty (uneven weights), so that the search then
// walks the subtree as usual. kMayClearly when the answer is kMay also for
// every finer finest grouping: the bound only grows as groups split, and the
// r-square bound passes with room for its rounding.
Reach Reach_of(SearchContext& context, const SearchNode& node, SearchNode& finest,
               Criterion criterion, std::span<const float> minorFreq, float norm,
               float tagThreshold) {
  finest.groupOf = node.groupOf;
  finest.groupCount = node.groupCount;
  Refine_groups_by(context, finest, node.candidates);
  if (criterion == Criterion::kDiversity) {
    // Counted exactly, the diversity left only falls as groups split, and
    // every later step is monotone: the finest grouping's score is the most.
    if (!context.distancesPrepared) Prepare_distances(context);
    if (!context.exactCounts) return Reach::kMayClearly;
    return !(1.0f - Diversity_left(context, finest) / norm >= tagThreshold) ? Reach::kCannot
                                                                             : Reach::kMayClearly;
  }
  if (!context.unitWeights || !(norm > 0.0f) || !std::isfinite(norm) || !(tagThreshold > 0.0f)) {
    return Reach::kMayClearly;
  }
  // A score s / norm rounds up to the threshold only if s reaches
  // threshold x norm less a rounding unit or so.
  const double needed = static_cast<double>(tagThreshold) * static_cast<double>(norm) *
                        (1.0 - 4.0 / 16777216.0);
  const double bound = Rsquare_bound(context, finest, minorFreq);
  if (bound < needed) return Reach::kCannot;
  // The exact bound of a finer grouping is no smaller; its double
  // evaluation differs from the exact one by far less than 1e-6.
  return bound >= needed + 1e-6 ? Reach::kMayClearly : Reach::kMay;
}

// The search of BB_measure; an exact one (not greedy) that makes more than
// params.nodeLimit nodes is finished by the greedy search.
bool Measure_search(const AlleleMatrix& working, const RowWeights& weights, const TagParams& params,
                    std::span<const uint32_t> rows, BlockRecord& record, StageObserver& io, bool greedy) {
  const float tagThreshold = params.tagThreshold;
  record.tagCount = 0;
  record.tagPositions.clear();
  record.tagsGreedy = greedy;
  record.searchNodes = 0;
  // One row has no variation to capture.
  if (rows.size() <= 1) return true;

  const Criterion criterion =
      params.criterion == TagCriterion::kRSquare ? Criterion::kRsquare : Criterion::kDiversity;
  SearchContext context =
      Make_search_context(working, weights, record.firstColumn, record.lastColumn, rows, io);
  context.nodeLimit = greedy ? 0 : params.nodeLimit;
  std::unique_ptr<SearchNode> root = Make_node(context);
  Find_candidates(context, *root);
  // No SNP varies across the rows: nothing to tag.
  if (root->candidateCount == 0) {
    Free_node(context, std::move(root));
    Check_node_count(context);
    record.searchNodes = context.nodesMade;
    return true;
  }
  Group_rows(context, *root);

  std::vector<float> minorFreq;
  float norm = 0.0f;
  if (criterion == Criterion::kRsquare) {
    // The r-square norm: the sum for the rows grouped by every candidate of
    // the root (a grouping only, not a node of the search).
    SearchNode everything;
    everything.chosen = root->candidates;
    everything.chosenCount = root->candidateCount;
    Group_rows(context, everything);
    minorFreq = Minor_frequencies(context);
    norm = Rsquare_sum(context, everything, minorFreq);
  } else {
    // The diversity norm: all that the root leaves, nothing being chosen.
    norm = Diversity_left(context, *root);
  }
  // The norms count every SNP of the block. SNPs the user requires then
  // start out chosen and SNPs the user rules out are barred from the tree.
  const std::vector<uint32_t> forced = Columns_in(params.forcedColumns, record.firstColumn, record.lastColumn);
  const std::vector<uint32_t> barred = Columns_in(params.barredColumns, record.firstColumn, record.lastColumn);
  if (!forced.empty() || !barred.empty()) {
    root->chosen = forced;
    root->chosenCount = static_cast<uint32_t>(forced.size());
    root->excluded = barred;
    root->excludedCount = static_cast<uint32_t>(barred.size());
    Find_candidates(context, *root);
    Group_rows(context, *root);
  }
  if (Node_score(context, *root, criterion, minorFreq, norm) >= tagThreshold) {
    Hand_over_tags(*root, record);
    Free_node(context, std::move(root));
    Check_node_count(context);
    record.searchNodes = context.nodesMade;
    return true;
  }
  if (root->candidateCount == 0) {
    Free_node(context, std::move(root));
    Check_node_count(context);
    record.searchNodes = context.nodesMade;
    return false;
  }
  // A threshold that even every candidate together cannot reach fails at
  // once, instead of walking every subset.
  SearchNode finest;
  if (Reach_of(context, *root, finest, criterion, minorFreq, norm, tagThreshold) == Reach::kCannot) {
    Free_node(context, std::move(root));
    record.searchNodes = context.nodesMade;
    return false;
  }

  Sort_candidates(context, *root);
  uint32_t best = root->chosenCount + root->candidateCount + 1;
  std::unique_ptr<SearchNode> incumbent;
  NodeStack stack;
  stack.push_back(std::move(root));
  while (!stack.empty()) {
    if (Past_node_limit(context)) {
      BlockRecord greedyRecord(record.firstColumn, record.lastColumn);
      const bool found = Measure_search(working, weights, params, rows, greedyRecord, io, true);
      return Finish_limited_search(context, stack, incumbent, greedyRecord, found, record);
    }
    std::unique_ptr<SearchNode> parent = std::move(stack.back());
    stack.pop_back();
    // Only a set strictly smaller than the incumbent can replace it, and
    // every child holds one SNP more than its parent: a parent whose
    // children reach best cannot improve the result.
    if (parent->chosenCount + 1 >= best) {
      Free_node(context, std::move(parent));
      continue;
    }
    // Children from the worst-ranked candidate to the best: the best-ranked
    // child is pushed last and explored first.
    const uint32_t lastRank = greedy ? 0 : parent->candidateCount - 1;
    // Child J's finest grouping is by the parent's chosen SNPs and candidates
    // J to the last, so each child's is finer than the one before it: once a
    // child may clearly reach the threshold, so may every later one.
    bool laterMay = false;
    const auto cannot_reach = [&](const SearchNode& child) {
      if (laterMay) return false;
      const Reach reach = Reach_of(context, child, finest, criterion, minorFreq, norm, tagThreshold);
      laterMay = reach == Reach::kMayClearly;
      return reach == Reach::kCannot;
    };
    for (uint32_t J = lastRank + 1; J-- > 0;) {
      std::unique_ptr<SearchNode> child = Make_child(context, *parent, J);
      // A score exactly at the threshold is accepted.
      if (Node_score(context, *child, criterion, minorFreq, norm) >= tagThreshold) {
        Offer_incumbent(context, std::move(child), incumbent, best);
      } else if (child->candidateCount == 0 || child->chosenCount + 1 >= best ||
                 cannot_reach(*child)) {
        // No candidate left, no strictly smaller set below it, or no set
        // below it that reaches the threshold.
        Free_node(context, std::move(child));
      } else {
        Sort_candidates(context, *child);
        stack.push_back(std::move(child));
      }
    }
    Free_node(context, std::move(parent));
  }

  record.searchNodes = context.nodesMade;
  return Finish_search(context, incumbent, record);
}


}  // namespace

float Diversity_left(SearchContext& context, const SearchNode& node) {
  if (Is_resolved(context, node)) return 0.0f;
  Prepare_distances(context);
  if (context.exactCounts) {
    // Unit weights: each pair of patterns in a group stands for
    // size x size row pairs at the same distance; rows of one pattern are
    // at distance 0.
    uint64_t total = 0;
    for (uint32_t g = 0; g < node.groupCount; ++g) {
      for (uint32_t x = node.groupStarts[g]; x < node.groupStarts[g + 1]; ++x) {
        const uint32_t a = node.groups[x];
        const uint64_t sizeA = context.entrySizes[a];
        for (uint32_t y = x + 1; y < node.groupStarts[g + 1]; ++y) {
          const uint32_t b = node.groups[y];
          total += sizeA * context.entrySizes[b] * Entry_distance(context, a, b);
        }
      }
    }
    return static_cast<float>(static_cast<double>(total));
  }
  // Row by row: every pair once, groups in order, rows in row-list order.
  // Each term is a single-precision product; the terms are summed in double
  // precision, because a single-precision sum passes 2^24 from a few
  // thousand rows on and would lose terms.
  std::vector<uint32_t> starts(static_cast<size_t>(node.groupCount) + 1, 0);
  for (uint32_t i = 0; i < context.rowCount; ++i) starts[node.groupOf[context.entryOfRow[i]] + 1] += 1;
  for (uint32_t g = 0; g < node.groupCount; ++g) starts[g + 1] += starts[g];
  std::vector<uint32_t> cursor(starts.begin(), starts.end() - 1);
  std::vector<uint32_t> members(context.rowCount);
  for (uint32_t i = 0; i < context.rowCount; ++i) members[cursor[node.groupOf[context.entryOfRow[i]]]++] = i;
  double sum = 0.0;
  for (uint32_t g = 0; g < node.groupCount; ++g) {
    for (uint32_t x = starts[g]; x < starts[g + 1]; ++x) {
      const uint32_t j = members[x];
      const float weightJ = context.weights[context.rows[j]];
      for (uint32_t y = x + 1; y < starts[g + 1]; ++y) {
        const uint32_t k = members[y];
        const float weightK = context.weights[context.rows[k]];
        const auto distance = static_cast<float>(
            Entry_distance(context, context.entryOfRow[j], context.entryOfRow[k]));
        const float term = (weightJ * weightK) * distance;
        sum += static_cast<double>(term);
      }
    }
  }
  return static_cast<float>(sum);
}

float Rsquare_sum(SearchContext& context, const SearchNode& node, std::span<const float> minorFreq) {
  const uint32_t n = context.rowCount;
  if (n == 0) return 1.0f;
  const auto rowCount = static_cast<float>(n);
  std::vector<uint32_t>& onesCount = context.slots;
  std::vector<float> onesWeight;
  if (!context.unitWeights) onesWeight.resize(node.groupCount);
  float sum = 0.0f;
  const uint32_t width = context.last - context.first + 1;
  // With unit weights, a SNP at which no group is mixed leaves inner at
  // exactly 0 without counting; which SNPs those are is inherited from the
  // parent and narrowed here.
  std::vector<uint8_t>& mixedAt = node.mixedAt;
  if (context.unitWeights && mixedAt.size() != width) mixedAt.assign(width, 1);
  for (uint32_t s = context.first; s <= context.last && s >= context.first; ++s) {
    const float v = minorFreq[s - context.first];
    // SNPs that hardly vary add nothing; the bounds are double constants.
    if (!(static_cast<double>(v) >= 0.0001 && static_cast<double>(v) <= 0.9999)) continue;
    const int32_t* column = &context.codes[static_cast<size_t>(s - context.first) * context.entryCount];
    // The variance of s left within the groups, summed in group order.
    float inner = 0.0f;
    if (context.unitWeights && mixedAt[s - context.first] == 0) {
      // No mixed group: inner stays 0.
    } else if (context.unitWeights) {
      // Unit weights: a group's weight of code 1 is its count of code-1 rows,
      // exact in single precision. A group whose rows all carry code 1, or
      // none does, adds exactly 0 (ones and share are then the same float,
      // or ones is 0), so only the mixed groups are evaluated.
      Count_ones(context, node, s, onesCount);
      const uint32_t* counts = onesCount.data();
      const uint32_t* sizes = node.groupSizes.data();
      bool mixed = false;
      for (uint32_t g = 0; g < node.groupCount; ++g) {
        if (counts[g] == 0 || counts[g] == sizes[g]) continue;
        mixed = true;
        const float share = static_cast<float>(sizes[g]) / rowCount;
        const float ones = static_cast<float>(counts[g]) / rowCount;
        inner += ones * (share - ones) / share;
      }
      if (!mixed) mixedAt[s - context.first] = 0;
    } else {
      // Each group's sum runs over its rows in row-list order.
      std::fill(onesWeight.begin(), onesWeight.end(), 0.0f);
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t entry = context.entryOfRow[i];
        if (column[entry] == kAllele1) onesWeight[node.groupOf[entry]] += context.weights[context.rows[i]];
      }
      for (uint32_t g = 0; g < node.groupCount; ++g) {
        const float share = static_cast<float>(node.groupSizes[g]) / rowCount;
        const float ones = onesWeight[g] / rowCount;
        inner += ones * (share - ones) / share;
      }
    }
    sum += v * (1.0f - v) * (1.0f - inner / v / (1.0f - v));
  }
  return sum;
}

std::vector<float> Minor_frequencies(const SearchContext& context) {
  const uint32_t n = context.rowCount;
  float total = 0.0f;
  for (uint32_t i = 0; i < n; ++i) total += context.weights[context.rows[i]];
  std::vector<float> minorFreq;
  for (uint32_t s = context.first; s <= context.last && s >= context.first; ++s) {
    float ones = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
      if (Entry_code(context, context.entryOfRow[i], s) == kAllele1) ones += context.weights[context.rows[i]];
    }
    const float share = ones / total;
    const float other = 1.0f - share;
    minorFreq.push_back(share < other ? share : other);
  }
  return minorFreq;
}

bool BB_measure(const AlleleMatrix& working, const RowWeights& weights, const TagParams& params,
                std::span<const uint32_t> rows, BlockRecord& record, StageObserver& io) {
  if (params.search == TagSearch::kGreedy) return Greedy_measure(working, weights, params, rows, record, io);
  return Measure_search(working, weights, params, rows, record, io, false);
}

bool Greedy_measure(const AlleleMatrix& working, const RowWeights& weights, const TagParams& params,
                    std::span<const uint32_t> rows, BlockRecord& record, StageObserver& io) {
  return Measure_search(working, weights, params, rows, record, io, true);
}

float Measure_score(const AlleleMatrix& working, const RowWeights& weights, TagCriterion criterion,
                    uint32_t first, uint32_t last, std::span<const uint32_t> tags, StageObserver& io) {
  const uint32_t m = working.haplotypeCount();
  if (m <= 1 || weights.size() < m || first < 1 || first > last || last > working.snpCount()) {
    return 1.0f;
  }
  std::vector<uint32_t> rows(m);
  for (uint32_t r = 0; r < m; ++r) rows[r] = r;
  const Criterion kind = criterion == TagCriterion::kRSquare ? Criterion::kRsquare : Criterion::kDiversity;
  SearchContext context = Make_search_context(working, weights, first, last, rows, io);
  // The norms as the search forms them.
  SearchNode root;
  Find_candidates(context, root);
  if (root.candidateCount == 0) return 1.0f;
  Group_rows(context, root);
  std::vector<float> minorFreq;
  float norm = 0.0f;
  if (kind == Criterion::kRsquare) {
    SearchNode everything;
    everything.chosen = root.candidates;
    everything.chosenCount = root.candidateCount;
    Group_rows(context, everything);
    minorFreq = Minor_frequencies(context);
    norm = Rsquare_sum(context, everything, minorFreq);
  } else {
    norm = Diversity_left(context, root);
  }
  SearchNode node;
  node.chosen.assign(tags.begin(), tags.end());
  node.chosenCount = static_cast<uint32_t>(tags.size());
  Group_rows(context, node);
  return Node_score(context, node, kind, minorFreq, norm);
}

MeasureScorer Make_measure_scorer(const AlleleMatrix& working, const RowWeights& weights,
                                  TagCriterion criterion, uint32_t first, uint32_t last, StageObserver& io) {
  MeasureScorer scorer;
  scorer.criterion = criterion;
  const uint32_t m = working.haplotypeCount();
  if (m <= 1 || weights.size() < m || first < 1 || first > last || last > working.snpCount()) {
    return scorer;
  }
  // The steps of Measure_score, kept for every later set.
  std::vector<uint32_t> rows(m);
  for (uint32_t r = 0; r < m; ++r) rows[r] = r;
  const Criterion kind = criterion == TagCriterion::kRSquare ? Criterion::kRsquare : Criterion::kDiversity;
  scorer.context = Make_search_context(working, weights, first, last, rows, io);
  SearchNode root;
  Find_candidates(scorer.context, root);
  if (root.candidateCount == 0) return scorer;
  scorer.constant = false;
  Group_rows(scorer.context, root);
  if (kind == Criterion::kRsquare) {
    SearchNode everything;
    everything.chosen = root.candidates;
    everything.chosenCount = root.candidateCount;
    Group_rows(scorer.context, everything);
    scorer.minorFreq = Minor_frequencies(scorer.context);
    scorer.norm = Rsquare_sum(scorer.context, everything, scorer.minorFreq);
  } else {
    scorer.norm = Diversity_left(scorer.context, root);
  }
  return scorer;
}

float Measure_scorer_value(MeasureScorer& scorer, std::span<const uint32_t> tags) {
  if (scorer.constant) return 1.0f;
  SearchNode node;
  node.chosen.assign(tags.begin(), tags.end());
  node.chosenCount = static_cast<uint32_t>(tags.size());
  Group_rows(scorer.context, node);
  return Node_score(scorer.context, node,
                    scorer.criterion == TagCriterion::kRSquare ? Criterion::kRsquare : Criterion::kDiversity,
                    scorer.minorFreq, scorer.norm);
}

std::unique_ptr<BlockRecord> Tag_measure(uint32_t first, uint32_t last, const TagParams& params,
                                         const AlleleMatrix& working, const RowWeights& weights,
                                         StageObserver& io) {
  const bool coverageDefinition = params.coverageDefinition;
  const uint32_t m = working.haplotypeCount();
  if (!Check_block_call(first, last, working, weights, io)) {
    if (coverageDefinition) return nullptr;
    return std::make_unique<BlockRecord>(first, last);
  }
  std::vector<uint32_t> rows(m);
  for (uint32_t r = 0; r < m; ++r) rows[r] = r;
  auto record = std::make_unique<BlockRecord>(first, last);
  const bool found = BB_measure(working, weights, params, rows, *record, io);
  Tally_search(params.tally, first, last, record->searchNodes,
               record->tagsGreedy && params.search != TagSearch::kGreedy);
  if (found) return record;
  if (coverageDefinition) return nullptr;
  Report_failed_search(first, last, io);
  record->tagCount = 0;
  record->tagPositions.clear();
  return record;
}

}  // namespace qm
