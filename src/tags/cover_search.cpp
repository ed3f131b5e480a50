#include "tags/cover_search.h"

#include <algorithm>

#include "tags/block_patterns.h"
#include "tags/lower_bound.h"
#include "tags/search_limit.h"

namespace qm {

namespace {

// The coverage set enumeration works on bit patterns of at most 31 haplotypes.
constexpr uint32_t kMaxSetHaplotypes = 31;


// The search of BB_cover; an exact one (not greedy) that makes more than
// nodeLimit nodes (0: no limit) is finished by the greedy search.
bool Cover_search(const AlleleMatrix& working, std::span<const uint32_t> rows, BlockRecord& record,
                  StageObserver& io, bool greedy, std::span<const uint32_t> forced,
                  std::span<const uint32_t> barred, uint64_t nodeLimit) {
  record.tagCount = 0;
  record.tagPositions.clear();
  record.tagsGreedy = greedy;
  record.searchNodes = 0;
  // One row (or none) needs no tag.
  if (rows.size() <= 1) return true;

  SearchContext context =
      Make_search_context(working, {}, record.firstColumn, record.lastColumn, rows, io);
  context.nodeLimit = greedy ? 0 : nodeLimit;
  // SNPs the user requires start out chosen; SNPs the user rules out are
  // barred from the whole tree.
  std::unique_ptr<SearchNode> root = Make_node(context);
  root->chosen.assign(forced.begin(), forced.end());
  root->chosenCount = static_cast<uint32_t>(forced.size());
  root->excluded.assign(barred.begin(), barred.end());
  root->excludedCount = static_cast<uint32_t>(barred.size());
  Find_candidates(context, *root);
  Group_rows(context, *root);
  if (root->chosenCount != 0 && Is_resolved(context, *root)) {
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
  if (!Add_forced(context, *root)) {
    io.transcript("can not test cover this block set!!\n", false);
    io.pause();
    Free_node(context, std::move(root));
    Check_node_count(context);
    record.searchNodes = context.nodesMade;
    return false;
  }
  if (Is_resolved(context, *root)) {
    Hand_over_tags(*root, record);
    Free_node(context, std::move(root));
    Check_node_count(context);
    record.searchNodes = context.nodesMade;
    return true;
  }
  Sort_candidates(context, *root);
  uint32_t best = root->chosenCount + root->candidateCount + 1;
  std::unique_ptr<SearchNode> incumbent;
  NodeStack stack;
  stack.push_back(std::move(root));

  while (!stack.empty()) {
    if (Past_node_limit(context)) {
      BlockRecord greedyRecord(record.firstColumn, record.lastColumn);
      const bool found = Cover_search(working, rows, greedyRecord, io, true, forced, barred, 0);
      return Finish_limited_search(context, stack, incumbent, greedyRecord, found, record);
    }
    std::unique_ptr<SearchNode> parent = std::move(stack.back());
    stack.pop_back();
    const uint32_t bound = Find_bound(context, *parent);
    if (parent->candidateCount == 0 || parent->chosenCount + bound >= best) {
      Free_node(context, std::move(parent));
      continue;
    }
    // Children from the worst-ranked candidate to the best: the best-ranked
    // child is pushed last and explored first. Child J bars the candidates of
    // better rank, so no set of SNPs is met twice.
    const uint32_t lastRank = greedy ? 0 : parent->candidateCount - 1;
    for (uint32_t J = lastRank + 1; J-- > 0;) {
      std::unique_ptr<SearchNode> child = Make_child(context, *parent, J);
      if (Is_resolved(context, *child)) {
        Offer_incumbent(context, std::move(child), incumbent, best);
        continue;
      }
      if (!Add_forced(context, *child)) {
        Free_node(context, std::move(child));
        continue;
      }
      if (Is_resolved(context, *child)) {
        Offer_incumbent(context, std::move(child), incumbent, best);
        continue;
      }
      Sort_candidates(context, *child);
      const uint32_t childBound = Find_bound(context, *child);
      // Too few candidates left, or the subtree cannot beat the incumbent.
      if (child->candidateCount < childBound || child->chosenCount + childBound >= best) {
        Free_node(context, std::move(child));
      } else {
        stack.push_back(std::move(child));
      }
    }
    Free_node(context, std::move(parent));
  }

  record.searchNodes = context.nodesMade;
  return Finish_search(context, incumbent, record);
}

// The haplotypes that tags avoiding the barred columns can name: those that
// agree at every other column of the block cannot be told apart, so of
// each such class only the heaviest (the first of equal weight) remains, in
// the order of the remaining haplotypes.
DistinctHaplotypes Without_barred(const AlleleMatrix& working, const DistinctHaplotypes& distinct,
                                  uint32_t first, uint32_t last,
                                  std::span<const uint32_t> barred) {
  std::vector<uint32_t> allowed;
  for (uint32_t column = first; column <= last; ++column) {
    if (!std::binary_search(barred.begin(), barred.end(), column)) allowed.push_back(column);
  }
  std::vector<std::vector<uint8_t>> keys;
  std::vector<uint32_t> best;  // index in distinct of each class's heaviest haplotype
  for (uint32_t p = 0; p < distinct.count(); ++p) {
    std::vector<uint8_t> key;
    key.reserve(allowed.size());
    for (uint32_t column : allowed) key.push_back(working.cell(distinct.rows[p], column));
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) {
      keys.push_back(std::move(key));
      best.push_back(p);
    } else {
      uint32_t& kept = best[static_cast<size_t>(found - keys.begin())];
      if (distinct.weights[p] > distinct.weights[kept]) kept = p;
    }
  }
  std::sort(best.begin(), best.end());
  DistinctHaplotypes named;
  for (uint32_t p : best) {
    named.rows.push_back(distinct.rows[p]);
    named.weights.push_back(distinct.weights[p]);
  }
  return named;
}

}  // namespace

std::vector<SortedHaplotype> Sort_common(const DistinctHaplotypes& distinct, float W, float threshold) {
  // The product is formed in double precision, where it is exact, so that a
  // haplotype common by the coverage rule is listed here too.
  const double limit = static_cast<double>(threshold) * static_cast<double>(W);
  std::vector<SortedHaplotype> sorted;
  for (uint32_t j = 0; j < distinct.count(); ++j) {
    if (static_cast<double>(distinct.weights[j]) < limit) continue;
    sorted.push_back({distinct.rows[j], distinct.weights[j]});
  }
  // Heaviest first; equal weights keep their order of first appearance.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const SortedHaplotype& a, const SortedHaplotype& b) { return a.weight > b.weight; });
  return sorted;
}

bool Find_cover_sets(const std::vector<SortedHaplotype>& sorted, float W, float tagThreshold,
                     StageObserver& io, CoverSets& result) {
  result.sets.clear();
  result.q = 0;
  const float limit = tagThreshold * W;
  // r: where the running sum of the whole list first reaches the limit.
  uint32_t r = 0;
  float running = 0.0f;
  bool reached = false;
  for (; r < sorted.size(); ++r) {
    running += sorted[r].weight;
    if (running >= limit) {
      reached = true;
      break;
    }
  }
  if (!reached) {
    io.transcript("not a block!!\n", false);
    io.pause();
    return false;
  }
  uint32_t m = static_cast<uint32_t>(sorted.size());
  if (m > kMaxSetHaplotypes) {
    io.transcript("the number of common haplotypes >31\n", false);
    m = kMaxSetHaplotypes;
  }
  const uint32_t q = r + 1;
  result.q = q;
  // The 31 heaviest cannot make a set of more than 31.
  if (q > m) return false;

  // The q-subsets of entries 0..m-1 in colexicographic order (the order of
  // ascending bit patterns, bit j for entry j). The first subset that falls
  // short of the limit ends the enumeration.
  std::vector<uint32_t> chosen(q);
  for (uint32_t i = 0; i < q; ++i) chosen[i] = i;
  while (true) {
    float sum = 0.0f;
    for (uint32_t i = 0; i < q; ++i) sum += sorted[chosen[i]].weight;
    if (!(sum >= limit)) break;
    std::vector<uint32_t>& set = result.sets.emplace_back(q);
    for (uint32_t i = 0; i < q; ++i) set[i] = sorted[chosen[i]].row;
    // Next subset: raise the lowest index that has room below its neighbour
    // and put every index under it back at the bottom.
    uint32_t i = 0;
    while (i < q && chosen[i] + 1 == (i + 1 < q ? chosen[i + 1] : m)) ++i;
    if (i == q) break;
    chosen[i] += 1;
    for (uint32_t j = 0; j < i; ++j) chosen[j] = j;
  }
  return !result.sets.empty();
}

bool Add_forced(SearchContext& context, SearchNode& node) {
  if (node.candidateCount == 0) return false;
  const uint32_t candidateCount = node.candidateCount;
  std::vector<uint32_t>& forced = context.order;
  forced.assign(candidateCount, 0);
  std::vector<uint32_t>& columns = context.scores;  // offset of each candidate's codes
  columns.resize(candidateCount);
  for (uint32_t c = 0; c < candidateCount; ++c) {
    columns[c] = (node.candidates[c] - context.first) * context.entryCount;
  }
  for (uint32_t g = 0; g < node.groupCount; ++g) {
    const uint32_t begin = node.groupStarts[g];
    const uint32_t end = node.groupStarts[g + 1];
    for (uint32_t x = begin; x < end; ++x) {
      // Two rows of one pattern agree at every SNP: nothing tells them apart.
      if (context.entrySizes[node.groups[x]] > 1) return false;
    }
    for (uint32_t x = begin; x < end; ++x) {
      for (uint32_t y = x + 1; y < end; ++y) {
        const uint32_t a = node.groups[x];
        const uint32_t b = node.groups[y];
        uint32_t differences = 0;
        uint32_t where = 0;
        for (uint32_t c = 0; c < candidateCount && differences < 2; ++c) {
          if (context.codes[columns[c] + a] != context.codes[columns[c] + b]) {
            differences += 1;
            where = c;
          }
        }
        if (differences == 0) return false;
        // Only this candidate tells the pair apart: every resolving set holds it.
        if (differences == 1) forced[where] = 1;
      }
    }
  }
  uint32_t kept = 0;
  const size_t chosenBefore = node.chosen.size();
  for (uint32_t c = 0; c < candidateCount; ++c) {
    if (forced[c]) {
      node.chosen.push_back(node.candidates[c]);
    } else {
      node.candidates[kept++] = node.candidates[c];
    }
  }
  node.candidates.resize(kept);
  node.candidateCount = kept;
  node.chosenCount = static_cast<uint32_t>(node.chosen.size());
  for (size_t i = chosenBefore; i < node.chosen.size(); ++i) Refine_groups(context, node, node.chosen[i]);
  return true;
}

uint32_t Find_bound(SearchContext& context, const SearchNode& node) {
  // Groups of one row need nothing further and add 0.
  std::vector<uint32_t>& sizes = context.slots;
  sizes.clear();
  for (uint32_t g = 0; g < node.groupCount; ++g) {
    if (node.groupSizes[g] > 1) sizes.push_back(node.groupSizes[g]);
  }
  uint64_t scoreSum = 0;
  for (uint32_t k = 1; k <= node.candidateCount; ++k) {
    // k further SNPs add at most the k best scores to the minority counts;
    // telling each group apart needs at least its lower bound.
    scoreSum += node.candidateScores[k - 1];
    uint64_t needed = 0;
    bool possible = true;
    for (uint32_t size : sizes) {
      const int32_t least = Find_dynaF(size, k);
      if (least < 0) {
        possible = false;
        break;
      }
      needed += static_cast<uint64_t>(least);
    }
    if (possible && scoreSum >= needed) return k;
  }
  return node.candidateCount + 1;
}

bool BB_cover(const AlleleMatrix& working, std::span<const uint32_t> rows, TagSearch search,
              BlockRecord& record, StageObserver& io, std::span<const uint32_t> forced,
              std::span<const uint32_t> barred, uint64_t nodeLimit) {
  return Cover_search(working, rows, record, io, search == TagSearch::kGreedy, forced, barred, nodeLimit);
}

bool Greedy_cover(const AlleleMatrix& working, std::span<const uint32_t> rows, BlockRecord& record,
                  StageObserver& io) {
  return Cover_search(working, rows, record, io, true, {}, {}, 0);
}

namespace {

// True when Cover_share has a block to measure.
bool Share_measurable(const AlleleMatrix& working, const RowWeights& weights, uint32_t first,
                      uint32_t last) {
  const uint32_t m = working.haplotypeCount();
  return m != 0 && weights.size() >= m && first >= 1 && first <= last && last <= working.snpCount();
}

// Cover_share from the block's distinct haplotypes and the float sum W of
// all row weights.
float Share_of(const AlleleMatrix& working, const DistinctHaplotypes& distinct,
               std::span<const uint32_t> tags, float W) {
  // The tag pattern of each haplotype, numbered by splitting at one tag
  // column after the other, and how many haplotypes share it.
  std::vector<uint32_t> byTags(distinct.count(), 0);
  std::vector<uint32_t> split;
  uint32_t count = distinct.count() == 0 ? 0 : 1;
  for (const uint32_t column : tags) {
    split.assign(static_cast<size_t>(count) * 4, 0xFFFFFFFFu);
    uint32_t next = 0;
    for (uint32_t p = 0; p < distinct.count(); ++p) {
      uint32_t& slot = split[static_cast<size_t>(byTags[p]) * 4 + working.cell(distinct.rows[p], column)];
      if (slot == 0xFFFFFFFFu) slot = next++;
      byTags[p] = slot;
    }
    count = next;
  }
  // Haplotypes of different tag patterns are told apart; of those sharing a
  // pattern, one at most can be named by it, the heaviest. The share is the
  // largest weight of a set of haplotypes the tags tell apart from each
  // other, which the search made reach the tag threshold.
  std::vector<float> heaviest(count, 0.0f);
  for (uint32_t p = 0; p < distinct.count(); ++p) {
    if (distinct.weights[p] > heaviest[byTags[p]]) heaviest[byTags[p]] = distinct.weights[p];
  }
  float told = 0.0f;
  for (const float weight : heaviest) told += weight;
  return told / W;
}

}  // namespace

float Cover_share(const AlleleMatrix& working, const RowWeights& weights, uint32_t first,
                  uint32_t last, std::span<const uint32_t> tags) {
  if (!Share_measurable(working, weights, first, last)) return 0.0f;
  const std::span<const float> rowWeights(weights.data(), working.haplotypeCount());
  return Share_of(working, Distinct_block(working, rowWeights, first, last), tags,
                  WeightSum(rowWeights));
}

CoverScorer Make_cover_scorer(const AlleleMatrix& working, const RowWeights& weights,
                              uint32_t first, uint32_t last) {
  CoverScorer scorer;
  if (!Share_measurable(working, weights, first, last)) return scorer;
  const std::span<const float> rowWeights(weights.data(), working.haplotypeCount());
  scorer.measurable = true;
  scorer.distinct = Distinct_block(working, rowWeights, first, last);
  scorer.total = WeightSum(rowWeights);
  return scorer;
}

float Cover_scorer_share(const AlleleMatrix& working, const CoverScorer& scorer,
                         std::span<const uint32_t> tags) {
  if (!scorer.measurable) return 0.0f;
  return Share_of(working, scorer.distinct, tags, scorer.total);
}

std::unique_ptr<BlockRecord> Tag_cover(uint32_t first, uint32_t last, float blockThreshold,
                                       const TagParams& params, const AlleleMatrix& working,
                                       const RowWeights& weights, StageObserver& io,
                                       const RowCells* cells) {
  const bool coverageDefinition = params.coverageDefinition;
  const float tagThreshold = params.tagThreshold;
  const uint32_t m = working.haplotypeCount();
  if (!Check_block_call(first, last, working, weights, io)) {
    if (coverageDefinition) return nullptr;
    return std::make_unique<BlockRecord>(first, last);
  }

  const std::span<const float> rowWeights(weights.data(), m);
  const DistinctHaplotypes all = cells != nullptr ? Distinct_block(*cells, rowWeights, first, last)
                                                  : Distinct_block(working, rowWeights, first, last);
  // The patterns the search works on: all of them, or with barred columns
  // left out, those that differ elsewhere.
  DistinctHaplotypes withoutBarred;
  const DistinctHaplotypes* distinct = &all;
  const std::vector<uint32_t> forced = Columns_in(params.forcedColumns, first, last);
  const std::vector<uint32_t> barred = Columns_in(params.barredColumns, first, last);
  const float W = WeightSum(std::span<const float>(weights.data(), m));
  std::vector<std::vector<uint32_t>> sets;
  if (coverageDefinition) {
    const float commonThreshold = params.commonThreshold;
    // A haplotype is common when its weight reaches the threshold share of
    // all weight; the product is formed exactly, in double precision.
    const double commonLimit = static_cast<double>(commonThreshold) * static_cast<double>(W);
    float commonWeight = 0.0f;
    for (uint32_t j = 0; j < all.count(); ++j) {
      if (static_cast<double>(all.weights[j]) >= commonLimit) commonWeight += all.weights[j];
    }
    // The range is a block when the common haplotypes cover blockThreshold of
    // all chromosomes (a share exactly at the threshold is enough).
    if (commonWeight / W < blockThreshold) return nullptr;
    if (!barred.empty()) {
      withoutBarred = Without_barred(working, all, first, last, barred);
      distinct = &withoutBarred;
    }
    CoverSets coverSets;
    if (!Find_cover_sets(Sort_common(*distinct, W, commonThreshold), W, tagThreshold, io, coverSets)) {
      return nullptr;
    }
    sets = std::move(coverSets.sets);
  } else {
    // One set: the heaviest haplotypes up to the first at which their running
    // weight reaches blockThreshold x W, or all of them.
    if (!barred.empty()) {
      withoutBarred = Without_barred(working, all, first, last, barred);
      distinct = &withoutBarred;
    }
    const std::vector<SortedHaplotype> sorted = Sort_common(*distinct, W, 0.0f);
    const float limit = blockThreshold * W;
    std::vector<uint32_t>& set = sets.emplace_back();
    float running = 0.0f;
    for (const SortedHaplotype& haplotype : sorted) {
      set.push_back(haplotype.row);
      running += haplotype.weight;
      if (running >= limit) break;
    }
  }

  // The set needing the fewest tags wins; on equal counts the earlier set
  // stays. A set whose search failed takes no part.
  // A block is marked greedy when the node limit stopped the search of any
  // of its sets: the kept count may then not be the least.
  std::unique_ptr<BlockRecord> kept;
  bool anyGreedy = false;
  uint64_t mostNodes = 0;
  for (const std::vector<uint32_t>& set : sets) {
    auto record = std::make_unique<BlockRecord>(first, last);
    const bool found =
        BB_cover(working, set, params.search, *record, io, forced, barred, params.nodeLimit);
    anyGreedy = anyGreedy || record->tagsGreedy;
    mostNodes = std::max(mostNodes, record->searchNodes);
    Tally_search(params.tally, first, last, record->searchNodes,
                 record->tagsGreedy && params.search != TagSearch::kGreedy);
    if (!found) continue;
    if (!kept || record->tagCount < kept->tagCount) kept = std::move(record);
  }
  if (!kept && !coverageDefinition) {
    Report_failed_search(first, last, io);
    kept = std::make_unique<BlockRecord>(first, last);
  }
  if (kept) {
    kept->tagsGreedy = anyGreedy;
    kept->searchNodes = mostNodes;
  }
  // The share the tags reach, from the patterns at hand: the result asks for
  // it once the block is kept, and the block's columns do not change after
  // its tags are chosen (a block is phased before, never after).
  if (kept && Share_measurable(working, weights, first, last)) {
    const std::vector<uint32_t> tags(kept->tagPositions.begin(), kept->tagPositions.end());
    kept->coverShare = Share_of(working, all, tags, W);
    kept->coverShareKnown = true;
  }
  return kept;
}

}  // namespace qm
