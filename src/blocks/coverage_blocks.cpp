#include "blocks/coverage_blocks.h"

#include "base/shared_pieces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <span>
#include <utility>
#include <vector>


namespace qm {

namespace {

// Tag total of a prefix that cannot be cut into blocks.
constexpr uint32_t kNoPartition = std::numeric_limits<uint32_t>::max();

// The best partition of SNPs 1..k, for one prefix length k.
struct PrefixSolution {
  uint32_t blockCount = 0;                 // blocks in the best partition of SNPs 1..k
  uint32_t tagTotal = kNoPartition;        // htSNPs over those blocks; kNoPartition when none
  uint32_t lastStart = 0;                  // first SNP of the block that ends at SNP k
  std::unique_ptr<BlockRecord> lastBlock;  // that block; linked to the blocks before it only at the end
};

// True when row r may be a copy of the representative row over first..last:
// at every SNP its code is missing (0) or equals the representative's code.
// An unphased 3 is an observation and must match exactly.
bool Compatible(const AlleleMatrix& working, uint32_t r, uint32_t representative, uint32_t first,
                uint32_t last) {
  for (uint32_t s = first; s <= last && s >= first; ++s) {
    const uint8_t code = working.cell(r, s);
    if (code != kMissingAllele && code != working.cell(representative, s)) return false;
  }
  return true;
}

// True when columns first..last lie in the matrix and the weights cover its rows.
bool Fits(const AlleleMatrix& working, const RowWeights& weights, uint32_t last) {
  return last <= working.snpCount() && Weights_cover(working, weights);
}

// How the partition learns whether a stretch covers alpha.
enum class CoverageRoute {
  kScanUntilFailure,  // per end SNP, starts from the end down until the first that fails
  kScanAll,           // per end SNP, every start the limit allows
  kPairs,             // stretch by stretch with regrouping, in scan order (it may print)
  kEvaluator,         // the evaluator alone decides
};

// Without regrouping a stretch's patterns merge those of any longer stretch
// with the same end, so its common weight can only be larger: once a start
// fails, every earlier start fails too. That holds exactly when no weight
// sum rounds (whole weights); otherwise every start is scanned. The tag
// selection that decides for itself applies the same rule without
// regrouping, so the scan only spares it the stretches it would refuse; with
// weights that are not whole, or no weight at all, it decides alone.
CoverageRoute Coverage_route(const BlockParams& params, const AlleleMatrix& working,
                             const RowWeights& weights) {
  const uint32_t m = working.haplotypeCount();
  const bool whole = Whole_weights(weights, m);
  if (params.evaluatorDecides) {
    const bool someWeight = m > 0 && WeightSum(std::span<const float>(weights.data(), m)) >= 0.01;
    return whole && someWeight ? CoverageRoute::kScanUntilFailure : CoverageRoute::kEvaluator;
  }
  if (params.regroupMissing) return CoverageRoute::kPairs;
  return whole ? CoverageRoute::kScanUntilFailure : CoverageRoute::kScanAll;
}

}  // namespace

bool Covers_alpha(const DistinctHaplotypes& patterns, float total, float alpha,
                  float commonThreshold) {
  // The cut is formed exactly in double, so that a pattern counted as common
  // here is counted as common by the tag searches too.
  const double cut = static_cast<double>(commonThreshold) * static_cast<double>(total);
  float common = 0.0f;
  for (uint32_t p = 0; p < patterns.count(); ++p) {
    if (patterns.weights[p] >= cut) common += patterns.weights[p];
  }
  // A share exactly at alpha is enough (144 of 180 chromosomes reach 0.8).
  return common / total >= alpha;
}

std::vector<uint8_t> Coverage_by_start(uint32_t last, float alpha, float commonThreshold,
                                       const AlleleMatrix& working, const RowWeights& weights) {
  std::vector<uint8_t> covered(static_cast<size_t>(last) + 1, 0);
  if (last == 0) return covered;
  Scan_starts(last, 1, false, alpha, commonThreshold, working, weights,
              std::span<uint8_t>(covered).subspan(1));
  return covered;
}

uint32_t Scan_starts(uint32_t last, uint32_t lowest, bool stopAtFailure, float alpha,
                     float commonThreshold, const AlleleMatrix& working, const RowWeights& weights,
                     std::span<uint8_t> covered) {
  std::fill(covered.begin(), covered.end(), 0);
  const uint32_t m = working.haplotypeCount();
  if (m == 0 || lowest < 1 || lowest > last || covered.size() < last - lowest + 1 ||
      !Fits(working, weights, last)) {
    return last + 1;
  }
  const float total = WeightSum(std::span<const float>(weights.data(), m));
  if (total < 0.01) return last + 1;

  // group[r]: pattern of row r over the current stretch j..last, numbered in
  // order of first occurrence, which is the order of DistinctHaplotypes.
  std::vector<uint32_t> group(m, 0);
  uint32_t groupCount = 1;
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> split;  // (old group, code 0..3) -> new group
  DistinctHaplotypes patterns;
  uint32_t lowestCovered = last + 1;
  for (uint32_t j = last; j >= lowest; --j) {
    split.assign(static_cast<size_t>(groupCount) * 4, kNone);
    patterns.rows.clear();
    patterns.weights.clear();
    const std::span<const uint64_t> words = working.columnWords(j);
    for (uint32_t r = 0; r < m; ++r) {
      const uint32_t code = Column_cell(words, r);
      uint32_t* slot = &split[static_cast<size_t>(group[r]) * 4 + code];
      if (*slot == kNone) {
        *slot = patterns.count();
        patterns.rows.push_back(r);
        patterns.weights.push_back(weights[r]);
      } else {
        patterns.weights[*slot] += weights[r];
      }
      group[r] = *slot;
    }
    groupCount = patterns.count();
    const bool covers = Covers_alpha(patterns, total, alpha, commonThreshold);
    covered[j - lowest] = covers ? 1 : 0;
    if (covers) {
      lowestCovered = j;
    } else if (stopAtFailure) {
      break;
    }
  }
  return lowestCovered;
}

bool Whole_weights(const RowWeights& weights, uint32_t rowCount) {
  if (weights.size() < rowCount) return false;
  double total = 0.0;
  for (uint32_t r = 0; r < rowCount; ++r) {
    const float w = weights[r];
    if (!(w >= 0.0f) || w != std::floor(w)) return false;
    total += w;
  }
  // Every whole number up to 2^24 is a float, so no partial sum rounds.
  return total <= 16777216.0;
}

void Find_dif_add(uint32_t first, uint32_t last, const AlleleMatrix& working,
                  const RowWeights& weights, DistinctHaplotypes& patterns, StageObserver& io) {
  const uint32_t m = working.haplotypeCount();
  const uint32_t patternCount = patterns.count();
  // compatible[p * m + r]: row r may be a copy of pattern p's representative.
  std::vector<uint8_t> compatible(static_cast<size_t>(patternCount) * m, 0);
  for (uint32_t p = 0; p < patternCount; ++p) {
    const uint32_t representative = patterns.rows[p];
    for (uint32_t r = 0; r < m; ++r) {
      compatible[static_cast<size_t>(p) * m + r] =
          Compatible(working, r, representative, first, last) ? 1 : 0;
    }
  }

  std::vector<uint8_t> assigned(m, 0);
  std::vector<uint8_t> taken(patternCount, 0);
  uint32_t unassignedCount = m;
  DistinctHaplotypes regrouped;
  while (unassignedCount > 0 && regrouped.count() < patternCount) {
    uint32_t best = patternCount;
    float bestWeight = 0.0f;
    for (uint32_t p = 0; p < patternCount; ++p) {
      if (taken[p]) continue;
      const uint8_t* fits = compatible.data() + static_cast<size_t>(p) * m;
      float weight = 0.0f;
      for (uint32_t r = 0; r < m; ++r) {
        if (!assigned[r] && fits[r]) weight += weights[r];
      }
      // The heaviest pattern is taken; on equal weight the later pattern wins.
      if (best == patternCount || weight >= bestWeight) {
        best = p;
        bestWeight = weight;
      }
    }
    if (!(bestWeight > 0)) io.transcript("wrong in Find_dif_add!\n", true);
    taken[best] = 1;
    const uint8_t* fits = compatible.data() + static_cast<size_t>(best) * m;
    for (uint32_t r = 0; r < m; ++r) {
      if (!assigned[r] && fits[r]) {
        assigned[r] = 1;
        unassignedCount -= 1;
      }
    }
    regrouped.rows.push_back(patterns.rows[best]);
    regrouped.weights.push_back(bestWeight);
  }
  patterns = std::move(regrouped);
}

bool Test_coverage(uint32_t first, uint32_t last, const BlockParams& params,
                   const AlleleMatrix& working, const RowWeights& weights, StageObserver& io) {
  const uint32_t m = working.haplotypeCount();
  if (m == 0 || !Fits(working, weights, last)) return false;
  const std::span<const float> rowWeights(weights.data(), m);
  const float total = WeightSum(rowWeights);
  // Too little weight to speak of shares at all.
  if (total < 0.01) return false;
  DistinctHaplotypes patterns = Distinct_range(working, rowWeights, first, last);
  // Only rows whose missing alleles were left in place need regrouping.
  if (params.regroupMissing) Find_dif_add(first, last, working, weights, patterns, io);
  return Covers_alpha(patterns, total, params.alpha, params.commonThreshold);
}

namespace {

// End SNPs whose stretches are handed to a batch evaluator at once.
constexpr uint32_t kEndsAhead = 256;
// A start not handed to the batch evaluator.
constexpr uint32_t kNotAsked = UINT32_MAX;

// The stretches of a run of end SNPs evaluated ahead of the table that
// decides among them. Which stretches the table will ask for depends on the
// scan, known ahead, and on which entries of the table have a partition:
// those before the run are known, and within the run the stretch is asked
// anyway (a prefix without partition is rare; its search is then wasted and
// its text never passed on).
struct EndsAhead {
  uint32_t firstEnd = 1;                       // first end SNP held
  uint32_t endEnd = 1;                         // one past the last end SNP held
  std::vector<uint32_t> lowest;                // per end SNP: its lowest start
  std::vector<std::vector<uint8_t>> covered;   // per end SNP: the scan of its starts
  std::vector<std::vector<uint32_t>> asked;    // per end SNP and start: place in the batch, or kNotAsked
  StretchBatch batch;                          // the records and their text
};

}  // namespace

bool Partition_coverage(const AlleleMatrix& working, const RowWeights& weights,
                        const BlockParams& params, const StretchEvaluator& evaluate, StageObserver& io,
                        BlockList& list, std::span<const int64_t> positions,
                        std::span<const uint32_t> chromosomeRuns,
                        const BatchEvaluator* evaluateStarts) {
  if (!Weights_cover(working, weights) || !evaluate ||
      !Positions_fit(positions, working.snpCount()) || !Runs_fit(chromosomeRuns, working.snpCount())) {
    io.message("wrong in Partition_coverage!");
    return false;
  }
  const uint32_t n = working.snpCount();
  const SpanLimit limit = Span_limit_of(params, positions, chromosomeRuns);
  const CoverageRoute route = Coverage_route(params, working, weights);

  std::vector<PrefixSolution> table(static_cast<size_t>(n) + 1);
  table[0].blockCount = 0;
  table[0].tagTotal = 0;
  std::vector<uint8_t> covered;  // covered[j - lowest]: the stretch j..i covers alpha
  const bool scanned = route == CoverageRoute::kScanUntilFailure || route == CoverageRoute::kScanAll;
  // The starts the span limit allows for end SNP i; all of 1..i without a limit.
  auto lowest_start = [&](uint32_t i) {
    uint32_t lowest = i;
    while (lowest > 1 && Span_fits(limit, lowest - 1, i)) lowest -= 1;
    return lowest;
  };
  // With a batch evaluator the stretches of kEndsAhead end SNPs are
  // evaluated at once; a route that tests stretches itself between the
  // searches evaluates one by one.
  const bool batched = evaluateStarts != nullptr && route != CoverageRoute::kPairs;
  EndsAhead ahead;

  for (uint32_t i = 1; i <= n; ++i) {
    io.transcript("step:" + std::to_string(i) + "\n", true);
    if (batched && i == ahead.endEnd) {
      ahead.firstEnd = i;
      ahead.endEnd = std::min<uint32_t>(n, i + kEndsAhead - 1) + 1;
      const size_t ends = ahead.endEnd - ahead.firstEnd;
      ahead.lowest.assign(ends, 0);
      ahead.covered.assign(ends, {});
      ahead.asked.assign(ends, {});
      // The scans of the end SNPs read the matrix only: side by side.
      Share_pieces(ends, std::max<uint32_t>(params.threadCount, 1), [&](size_t k) {
        const uint32_t e = ahead.firstEnd + static_cast<uint32_t>(k);
        const uint32_t low = lowest_start(e);
        ahead.lowest[k] = low;
        if (scanned) {
          ahead.covered[k].resize(static_cast<size_t>(e - low) + 1);
          Scan_starts(e, low, route == CoverageRoute::kScanUntilFailure, params.alpha,
                      params.commonThreshold, working, weights, ahead.covered[k]);
        }
      });
      std::vector<std::pair<uint32_t, uint32_t>> stretches;
      for (uint32_t e = ahead.firstEnd; e < ahead.endEnd; ++e) {
        const size_t k = e - ahead.firstEnd;
        const uint32_t low = ahead.lowest[k];
        ahead.asked[k].assign(static_cast<size_t>(e - low) + 1, kNotAsked);
        for (uint32_t j = low; j <= e; ++j) {
          if (j - 1 < ahead.firstEnd && table[j - 1].tagTotal == kNoPartition) continue;
          if (scanned && ahead.covered[k][j - low] == 0) continue;
          ahead.asked[k][j - low] = static_cast<uint32_t>(stretches.size());
          stretches.emplace_back(j, e);
        }
      }
      ahead.batch = (*evaluateStarts)(stretches);
    }
    uint32_t lowest = 0;
    if (batched) {
      lowest = ahead.lowest[i - ahead.firstEnd];
      covered = std::move(ahead.covered[i - ahead.firstEnd]);
    } else {
      lowest = lowest_start(i);
      if (scanned) {
        covered.resize(static_cast<size_t>(i - lowest) + 1);
        Scan_starts(i, lowest, route == CoverageRoute::kScanUntilFailure, params.alpha,
                    params.commonThreshold, working, weights, covered);
      }
    }
    // No real candidate reaches i + 1 tags (a block has at most one tag per
    // SNP), so the first valid candidate is always taken.
    uint32_t bestTags = i + 1;
    uint32_t bestBlocks = i + 1;
    uint32_t bestStart = 0;
    std::unique_ptr<BlockRecord> best;
    for (uint32_t j = lowest; j <= i; ++j) {
      // The line is printed for every start, also where the work behind it
      // is skipped because its outcome is already known. It is not flushed
      // on its own: there are n^2 / 2 of them, and the end SNP's line above
      // flushes them (so does anything written to the error stream or read
      // from the keyboard, which are tied to it).
      io.transcript("step:" + std::to_string(i) + ":" + std::to_string(j) + "\n", false);
      const PrefixSolution& before = table[j - 1];
      if (before.tagTotal == kNoPartition) continue;
      if (route == CoverageRoute::kPairs) {
        if (!Test_coverage(j, i, params, working, weights, io)) continue;
      } else if (route != CoverageRoute::kEvaluator) {
        if (covered[j - lowest] == 0) continue;
      }
      std::unique_ptr<BlockRecord> record;
      if (batched) {
        // Asked ahead: the entry before j has a partition and the scan passed.
        const uint32_t place = ahead.asked[i - ahead.firstEnd][j - lowest];
        ahead.batch.replay(place);
        record = std::move(ahead.batch.records[place]);
      } else {
        record = evaluate(j, i);
      }
      if (!record) continue;  // not a block
      const uint32_t tags = before.tagTotal + record->tagCount;
      const uint32_t blocks = before.blockCount + 1;
      // Fewest tags first, then fewest blocks; on a full tie the earlier
      // start (the longer last block) stays, since only strictly better wins.
      if (tags < bestTags || (tags == bestTags && blocks < bestBlocks)) {
        bestTags = tags;
        bestBlocks = blocks;
        bestStart = j;
        best = std::move(record);
      }
    }
    if (best) {
      table[i].blockCount = bestBlocks;
      table[i].tagTotal = bestTags;
      table[i].lastStart = bestStart;
      table[i].lastBlock = std::move(best);
      io.transcript("\n", false);
    }
  }

  if (table[n].tagTotal == kNoPartition) {
    io.transcript("totally not a block!\n", false);
    io.pause();
    return false;
  }

  // The partition of SNPs 1..n: from entry n back through the entry before
  // each block's first SNP; linked from the first block on, so that the head
  // is the block that ends at SNP n.
  std::vector<std::unique_ptr<BlockRecord>> path;
  for (uint32_t k = n; k > 0; k = table[k].lastStart - 1) path.push_back(std::move(table[k].lastBlock));
  list = BlockList{};
  for (auto it = path.rbegin(); it != path.rend(); ++it) Push_block(list, std::move(*it));
  return true;
}

}  // namespace qm
