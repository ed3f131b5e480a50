// Partition-ligation phasing.
//
// The loci are cut into segments of about settings.segmentLength loci, each
// phased by the EM engine on its own. A segment's result is a "piece": its
// distinct haplotypes and, per subject, a few candidate phasings (pairs of
// haplotypes) with their posterior weights. Neighbouring pieces are joined,
// level by level, until one piece spans the region: a subject's joined
// candidates are the products of its candidates on the left and on the right,
// in both relative orientations, and EM over the frequencies of these
// products weighs them.
//
// Over long pieces nearly every product haplotype is carried by one subject
// only, and the frequencies of whole products can no longer tell the two
// orientations apart. The EM of a join therefore counts the products over a
// window around the join (the last loci of the left haplotype followed by the
// first loci of the right one), where haplotypes are still shared. A subject
// whose two orientations look the same in the window (it is homozygous there
// on one side) is weighed again with the window doubled, until the window
// tells its orientations apart or covers both pieces whole.
//
// A join weighs each subject's orientations from its own candidates over one
// window; a last pass then re-weighs the orientation at every gap between
// neighbouring loci against the haplotypes chosen for all other subjects,
// over three window lengths at once (Refine_gaps).
#include "infer/ligation_phasing.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>

#include "base/shared_pieces.h"
#include "infer/em_engine.h"

namespace qm {

namespace {

// One candidate phasing of one subject over a piece.
struct Candidate {
  uint32_t first = 0;   // index of the first haplotype in the piece
  uint32_t second = 0;  // index of the second haplotype
  double weight = 0.0;  // posterior weight within the subject
};

// The distinct haplotypes of a piece. Those of a segment are held as codes;
// a joined piece's haplotype is a haplotype of its left part followed by one
// of its right part, held as the two numbers, so that the joins of a long
// region do not copy the alleles of every level again.
struct HaplotypeNode {
  uint32_t locusCount = 0;                       // loci spanned
  uint32_t haplotypeCount = 0;                   // haplotypes held
  std::vector<uint8_t> alleles;                  // segment: haplotype h's codes 1/2 at h*locusCount onwards
  std::shared_ptr<const HaplotypeNode> left;     // joined: the haplotypes of the left part
  std::shared_ptr<const HaplotypeNode> right;    // joined: those of the right part
  std::vector<std::pair<uint32_t, uint32_t>> parts;  // joined: haplotype h's left and right haplotype
  std::vector<uint32_t> wholeClass;              // class of each haplotype by all its alleles; empty: every one its own
  bool classed = false;                          // wholeClass is made

  const uint8_t* haplotype(uint32_t h) const {
    return alleles.data() + static_cast<size_t>(h) * locusCount;
  }
};

// Phasing of a run of loci.
struct Piece {
  uint32_t locusCount = 0;             // loci spanned
  uint32_t haplotypeCount = 0;         // distinct haplotypes held
  std::shared_ptr<const HaplotypeNode> node;  // the haplotypes
  std::vector<Candidate> candidates;   // every subject's candidates, subject after subject,
                                       // the most likely first
  std::vector<uint32_t> subjectStart;  // first candidate of each subject, then the end
};

// Writes the codes of haplotype h of node into out (node.locusCount of them).
void Copy_haplotype(const HaplotypeNode& node, uint32_t h, uint8_t* out) {
  if (!node.left) {
    std::memcpy(out, node.haplotype(h), node.locusCount);
    return;
  }
  Copy_haplotype(*node.left, node.parts[h].first, out);
  Copy_haplotype(*node.right, node.parts[h].second, out + node.left->locusCount);
}

// The haplotypes of the engine above the frequency floor, largest first.
struct EngineListing {
  AlleleMatrix haplotypes;          // one row per listed haplotype
  std::vector<double> frequencies;  // their frequencies
  uint64_t droppedCount = 0;        // haplotypes below the floor
};

// Keeps, for every subject, its candidates of weight at least kLigationTrim,
// the kept largest first (equal weights in their order), at most kept of
// them; a subject whose candidates all fall below keeps its most likely one.
// The kept weights are scaled to sum to 1 (equal shares when they sum to 0).
void Trim_candidates(std::vector<Candidate>& candidates, std::vector<uint32_t>& subjectStart,
                     uint32_t kept) {
  std::vector<Candidate> trimmed;
  std::vector<uint32_t> start;
  start.reserve(subjectStart.size());
  std::vector<uint32_t> order;
  for (size_t s = 0; s + 1 < subjectStart.size(); ++s) {
    start.push_back(static_cast<uint32_t>(trimmed.size()));
    const uint32_t begin = subjectStart[s];
    const uint32_t end = subjectStart[s + 1];
    order.resize(end - begin);
    std::iota(order.begin(), order.end(), begin);
    std::stable_sort(order.begin(), order.end(), [&candidates](uint32_t a, uint32_t b) {
      return candidates[a].weight > candidates[b].weight;
    });
    const size_t first = trimmed.size();
    double sum = 0.0;
    for (uint32_t c : order) {
      if (trimmed.size() - first >= std::max<uint32_t>(kept, 1)) break;
      if (trimmed.size() > first && !(candidates[c].weight >= kLigationTrim)) break;
      trimmed.push_back(candidates[c]);
      sum += candidates[c].weight;
    }
    const size_t count = trimmed.size() - first;
    for (size_t c = first; c < trimmed.size(); ++c) {
      trimmed[c].weight = sum > 0.0 ? trimmed[c].weight / sum : 1.0 / static_cast<double>(count);
    }
  }
  start.push_back(static_cast<uint32_t>(trimmed.size()));
  candidates = std::move(trimmed);
  subjectStart = std::move(start);
}

// Classes of the haplotypes of a node by their alleles at loci
// offset .. offset + length - 1: equal stretches share a class. Only which
// haplotypes share a class counts, never the numbers given to the classes.
// A joined node's stretch is the stretches of its parts that it covers, so
// its classes are those of the parts (each part's whole haplotypes classed
// once, when it was made).
std::vector<uint32_t> Stretch_classes(const HaplotypeNode& node, uint32_t offset, uint32_t length) {
  std::vector<uint32_t> classes(node.haplotypeCount, 0);
  if (offset == 0 && length == node.locusCount && node.classed) {
    if (!node.wholeClass.empty()) return node.wholeClass;
    std::iota(classes.begin(), classes.end(), 0u);
    return classes;
  }
  if (node.left) {
    const uint32_t split = node.left->locusCount;
    if (offset + length <= split) {
      const std::vector<uint32_t> part = Stretch_classes(*node.left, offset, length);
      for (uint32_t h = 0; h < node.haplotypeCount; ++h) classes[h] = part[node.parts[h].first];
    } else if (offset >= split) {
      const std::vector<uint32_t> part = Stretch_classes(*node.right, offset - split, length);
      for (uint32_t h = 0; h < node.haplotypeCount; ++h) classes[h] = part[node.parts[h].second];
    } else {
      const std::vector<uint32_t> leftPart = Stretch_classes(*node.left, offset, split - offset);
      const std::vector<uint32_t> rightPart =
          Stretch_classes(*node.right, 0, offset + length - split);
      std::unordered_map<uint64_t, uint32_t> classOfPair;
      for (uint32_t h = 0; h < node.haplotypeCount; ++h) {
        const uint64_t key = (static_cast<uint64_t>(leftPart[node.parts[h].first]) << 32) |
                             rightPart[node.parts[h].second];
        classes[h] =
            classOfPair.try_emplace(key, static_cast<uint32_t>(classOfPair.size())).first->second;
      }
    }
    return classes;
  }
  std::vector<uint32_t> order(node.haplotypeCount);
  std::iota(order.begin(), order.end(), 0u);
  auto stretch = [&](uint32_t h) { return node.haplotype(h) + offset; };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(stretch(a), stretch(b), length) < 0;
  });
  uint32_t current = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && std::memcmp(stretch(order[i - 1]), stretch(order[i]), length) != 0) ++current;
    classes[order[i]] = current;
  }
  return classes;
}

// The single place where the EM engine is driven: phases loci
// firstColumn .. firstColumn + locusCount - 1 of every subject and fills
// piece with each subject's trimmed candidates over the core loci
// coreOffset .. coreOffset + coreCount - 1 of that run (the loci around the
// core are context: they inform the phase of the core, and assignments that
// differ only there are merged, their weights summed) and the haplotypes
// they use. When listing is given, lists the engine's haplotypes by
// frequency. Returns false when the engine left no instance.
bool Engine_phase(const AlleleMatrix& genotypes, uint32_t firstColumn, uint32_t locusCount,
                  uint32_t coreOffset, uint32_t coreCount, uint32_t kept, double floor,
                  Piece& piece, EngineListing* listing) {
  const uint32_t subjectCount = genotypes.haplotypeCount() / 2;
  InstanceStore store;
  store.locusCount = static_cast<int32_t>(locusCount);
  store.subjectOrdered.reserve(2 * static_cast<size_t>(subjectCount));
  std::vector<int8_t> first(locusCount);
  std::vector<int8_t> second(locusCount);
  for (uint32_t k = 0; k < subjectCount; ++k) {
    for (uint32_t i = 0; i < locusCount; ++i) {
      const uint8_t a = genotypes.cell(2 * k, firstColumn + i);
      const uint8_t b = genotypes.cell(2 * k + 1, firstColumn + i);
      // The engine reads a genotype as missing from its first allele alone;
      // half a genotype is no genotype, and a code 3 is no allele.
      const bool typed = (a == kAllele1 || a == kAllele2) && (b == kAllele1 || b == kAllele2);
      first[i] = static_cast<int8_t>(typed ? a : 0);
      second[i] = static_cast<int8_t>(typed ? b : 0);
    }
    // Keys differ between neighbouring subjects, which is all the engine asks.
    store.subjectOrdered.push_back(New_instance(k + 1, 0.0, 1.0, first.data(), locusCount));
    store.subjectOrdered.push_back(New_instance(k + 1, 0.0, 1.0, second.data(), locusCount));
  }
  store.capacity = store.subjectOrdered.size();
  if (!Phase_loci(store, LocusKind::kGenotype)) return false;
  // Sets every instance's frequency and leaves its prefix class naming its
  // haplotype over all loci.
  const std::vector<HaplotypeInstance*> distinct = Distinct_by_frequency(store);

  if (listing != nullptr) {
    uint32_t listed = 0;
    while (listed < distinct.size() && distinct[listed]->frequency >= floor) ++listed;
    listing->haplotypes = AlleleMatrix(listed, locusCount);
    listing->frequencies.clear();
    for (uint32_t h = 0; h < listed; ++h) {
      for (uint32_t i = 0; i < locusCount; ++i) {
        listing->haplotypes.set(h, i + 1, static_cast<uint8_t>(distinct[h]->alleles[i]));
      }
      listing->frequencies.push_back(distinct[h]->frequency);
    }
    listing->droppedCount = 0;
    for (size_t h = listed; h < distinct.size(); ++h) {
      if (distinct[h]->frequency > 0.0) ++listing->droppedCount;
    }
  }

  // Candidates of every subject: its assignments, two instances each, with
  // the slots of their instances for now. With context, assignments equal on
  // the core (in either order) become one candidate of summed weight.
  const bool whole = coreOffset == 0 && coreCount == locusCount;
  const std::vector<InstancePtr>& slots = store.subjectOrdered;
  std::unordered_map<std::string, uint32_t> coreClass;  // core alleles -> class, context runs
  auto class_of = [&](size_t slot) -> uint64_t {
    if (whole) return slots[slot]->prefixRank;
    const int8_t* core = slots[slot]->alleles.data() + coreOffset;
    std::string key(reinterpret_cast<const char*>(core), coreCount);
    return coreClass.try_emplace(std::move(key), static_cast<uint32_t>(coreClass.size()))
        .first->second;
  };
  std::vector<Candidate> candidates;
  std::vector<uint32_t> subjectStart;
  std::unordered_map<uint64_t, uint32_t> pairIndex;  // core pair -> candidate, within a subject
  for (size_t i = 0; i + 1 < slots.size(); i += 2) {
    if (i == 0 || slots[i]->subjectKey != slots[i - 2]->subjectKey) {
      subjectStart.push_back(static_cast<uint32_t>(candidates.size()));
      pairIndex.clear();
    }
    if (whole) {
      candidates.push_back(
          {static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1), slots[i]->weight});
      continue;
    }
    const uint64_t a = class_of(i);
    const uint64_t b = class_of(i + 1);
    const uint64_t key = (std::min(a, b) << 32) | std::max(a, b);
    const auto [it, added] = pairIndex.try_emplace(key, static_cast<uint32_t>(candidates.size()));
    if (added) {
      candidates.push_back(
          {static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1), slots[i]->weight});
    } else {
      candidates[it->second].weight += slots[i]->weight;
    }
  }
  subjectStart.push_back(static_cast<uint32_t>(candidates.size()));
  Trim_candidates(candidates, subjectStart, kept);

  // Haplotypes numbered in the order the kept candidates first use them.
  piece = Piece();
  piece.locusCount = coreCount;
  auto leaf = std::make_shared<HaplotypeNode>();
  leaf->locusCount = coreCount;
  std::unordered_map<uint64_t, uint32_t> indexOfClass;
  auto index_of = [&](uint32_t slot) {
    const HaplotypeInstance& instance = *slots[slot];
    const auto [it, added] = indexOfClass.try_emplace(class_of(slot), piece.haplotypeCount);
    if (added) {
      ++piece.haplotypeCount;
      for (uint32_t i = 0; i < coreCount; ++i) {
        leaf->alleles.push_back(static_cast<uint8_t>(instance.alleles[coreOffset + i]));
      }
    }
    return it->second;
  };
  for (Candidate& c : candidates) {
    c.first = index_of(c.first);
    c.second = index_of(c.second);
  }
  leaf->haplotypeCount = piece.haplotypeCount;
  // A segment's haplotypes differ from each other: their classes are kept
  // only when some do not.
  leaf->wholeClass = Stretch_classes(*leaf, 0, coreCount);
  const bool allDiffer =
      leaf->wholeClass.empty() ||
      *std::max_element(leaf->wholeClass.begin(), leaf->wholeClass.end()) + 1 == piece.haplotypeCount;
  if (allDiffer) leaf->wholeClass = std::vector<uint32_t>();
  leaf->classed = true;
  piece.node = std::move(leaf);
  piece.candidates = std::move(candidates);
  piece.subjectStart = std::move(subjectStart);
  return true;
}

// One joined candidate: a left candidate, a right candidate and how the
// right haplotypes pair with the left ones.
struct Joined {
  uint32_t left = 0;       // candidate index in the left piece
  uint32_t right = 0;      // candidate index in the right piece
  bool swapped = false;    // left first goes with right second
  double prior = 0.0;      // product of the two candidates' weights, shared by orientations
  double posterior = 0.0;  // weight after the join's EM
  uint32_t window1 = 0;    // window haplotype of the first joined haplotype
  uint32_t window2 = 0;    // window haplotype of the second
};

// EM over the frequencies of the window haplotypes: a joined candidate's
// weight is its prior times the probability of its two window haplotypes
// (twice the product when they differ, as either can come from either
// parent), scaled within its subject. Ends as the engine's EM does.
void Window_em(std::vector<Joined>& joined, const std::vector<uint32_t>& subjectStart,
               uint32_t windowCount) {
  const size_t subjectCount = subjectStart.size() - 1;
  std::vector<double> frequency(windowCount);
  for (size_t s = 0; s < subjectCount; ++s) {
    double sum = 0.0;
    for (uint32_t j = subjectStart[s]; j < subjectStart[s + 1]; ++j) sum += joined[j].prior;
    for (uint32_t j = subjectStart[s]; j < subjectStart[s + 1]; ++j) {
      joined[j].posterior = sum > 0.0 ? joined[j].prior / sum : 0.0;
    }
  }
  double previous = 0.0;
  for (int32_t iteration = 1; iteration <= kMaxEmIterations; ++iteration) {
    std::fill(frequency.begin(), frequency.end(), 0.0);
    for (const Joined& j : joined) {
      frequency[j.window1] += j.posterior;
      frequency[j.window2] += j.posterior;
    }
    const double total = 2.0 * static_cast<double>(subjectCount);
    for (double& f : frequency) f = f / total;
    double logLikelihood = 0.0;
    for (size_t s = 0; s < subjectCount; ++s) {
      double sum = 0.0;
      for (uint32_t j = subjectStart[s]; j < subjectStart[s + 1]; ++j) {
        Joined& c = joined[j];
        double likelihood = c.prior * frequency[c.window1] * frequency[c.window2];
        if (c.window1 != c.window2) likelihood = likelihood * 2.0;
        c.posterior = likelihood;
        sum += likelihood;
      }
      if (sum > 0.0) {
        for (uint32_t j = subjectStart[s]; j < subjectStart[s + 1]; ++j) {
          joined[j].posterior = joined[j].posterior / sum;
        }
        logLikelihood += std::log(sum);
      }
    }
    if (iteration > 1 && !(logLikelihood - previous > kLlhTolerance)) break;
    previous = logLikelihood;
  }
}

// Joins two neighbouring pieces into one.
Piece Join(const Piece& left, const Piece& right, const LigationSettings& settings) {
  const size_t subjectCount = left.subjectStart.size() - 1;
  std::vector<Joined> joined;
  std::vector<uint32_t> subjectStart;
  for (size_t s = 0; s < subjectCount; ++s) {
    subjectStart.push_back(static_cast<uint32_t>(joined.size()));
    for (uint32_t a = left.subjectStart[s]; a < left.subjectStart[s + 1]; ++a) {
      for (uint32_t b = right.subjectStart[s]; b < right.subjectStart[s + 1]; ++b) {
        const Candidate& l = left.candidates[a];
        const Candidate& r = right.candidates[b];
        const double prior = l.weight * r.weight;
        // With a homozygous side both orientations are the same pair.
        if (l.first != l.second && r.first != r.second) {
          joined.push_back({a, b, false, prior / 2.0, 0.0, 0, 0});
          joined.push_back({a, b, true, prior / 2.0, 0.0, 0, 0});
        } else {
          joined.push_back({a, b, false, prior, 0.0, 0, 0});
        }
      }
    }
  }
  subjectStart.push_back(static_cast<uint32_t>(joined.size()));

  // Weighs the orientations over growing windows; a subject takes the
  // weights of the first window that tells its most likely orientations apart.
  std::vector<double> settled(joined.size(), 0.0);
  std::vector<uint8_t> open(subjectCount, 1);
  const uint32_t window =
      std::max<uint32_t>(settings.joinWindow > 0 ? settings.joinWindow : settings.segmentLength, 1);
  uint32_t leftWindow = std::min(window, left.locusCount);
  uint32_t rightWindow = std::min(window, right.locusCount);
  for (;;) {
    const std::vector<uint32_t> leftClass =
        Stretch_classes(*left.node, left.locusCount - leftWindow, leftWindow);
    const std::vector<uint32_t> rightClass = Stretch_classes(*right.node, 0, rightWindow);
    std::unordered_map<uint64_t, uint32_t> windowIndex;
    auto window_of = [&](uint32_t l, uint32_t r) {
      const uint64_t key = (static_cast<uint64_t>(leftClass[l]) << 32) | rightClass[r];
      return windowIndex.try_emplace(key, static_cast<uint32_t>(windowIndex.size())).first->second;
    };
    for (Joined& j : joined) {
      const Candidate& l = left.candidates[j.left];
      const Candidate& r = right.candidates[j.right];
      j.window1 = window_of(l.first, j.swapped ? r.second : r.first);
      j.window2 = window_of(l.second, j.swapped ? r.first : r.second);
    }
    Window_em(joined, subjectStart, static_cast<uint32_t>(windowIndex.size()));

    const bool whole = leftWindow == left.locusCount && rightWindow == right.locusCount;
    bool anyOpen = false;
    for (size_t s = 0; s < subjectCount; ++s) {
      if (open[s] == 0) continue;
      const uint32_t begin = subjectStart[s];
      const uint32_t end = subjectStart[s + 1];
      uint32_t best = begin;
      for (uint32_t j = begin; j < end; ++j) {
        settled[j] = joined[j].posterior;
        if (joined[j].posterior > joined[best].posterior) best = j;
      }
      // The other orientation of the best candidate, when there is one.
      uint32_t partner = best;
      if (best + 1 < end && joined[best + 1].swapped && !joined[best].swapped) partner = best + 1;
      if (joined[best].swapped) partner = best - 1;
      const Joined& x = joined[best];
      const Joined& y = joined[partner];
      const bool alike = partner != best &&
                         ((x.window1 == y.window1 && x.window2 == y.window2) ||
                          (x.window1 == y.window2 && x.window2 == y.window1));
      if (alike && !whole) {
        anyOpen = true;
      } else {
        open[s] = 0;
      }
    }
    if (!anyOpen) break;
    leftWindow = std::min(2 * leftWindow, left.locusCount);
    rightWindow = std::min(2 * rightWindow, right.locusCount);
  }

  // The joined piece: each subject's likely joined candidates and the
  // product haplotypes they use, numbered in order of first use.
  std::vector<Candidate> candidates(joined.size());
  for (size_t j = 0; j < joined.size(); ++j) {
    candidates[j] = {static_cast<uint32_t>(j), static_cast<uint32_t>(j), settled[j]};
  }
  Trim_candidates(candidates, subjectStart, settings.keptPhasings);
  Piece piece;
  piece.locusCount = left.locusCount + right.locusCount;
  auto node = std::make_shared<HaplotypeNode>();
  node->locusCount = piece.locusCount;
  node->left = left.node;
  node->right = right.node;
  std::unordered_map<uint64_t, uint32_t> productIndex;
  std::unordered_map<uint64_t, uint32_t> classOfPair;
  // Products of haplotypes that differ on each side differ too: their
  // classes need keeping only when a part's haplotypes do not all differ.
  const bool partsDiffer = left.node->wholeClass.empty() && right.node->wholeClass.empty();
  auto class_in = [](const HaplotypeNode& part, uint32_t h) {
    return part.wholeClass.empty() ? h : part.wholeClass[h];
  };
  auto product_of = [&](uint32_t l, uint32_t r) {
    const uint64_t key = (static_cast<uint64_t>(l) << 32) | r;
    const auto [it, added] = productIndex.try_emplace(key, piece.haplotypeCount);
    if (added) {
      ++piece.haplotypeCount;
      node->parts.emplace_back(l, r);
      if (!partsDiffer) {
        const uint64_t pair = (static_cast<uint64_t>(class_in(*left.node, l)) << 32) |
                              class_in(*right.node, r);
        node->wholeClass.push_back(
            classOfPair.try_emplace(pair, static_cast<uint32_t>(classOfPair.size())).first->second);
      }
    }
    return it->second;
  };
  for (Candidate& c : candidates) {
    const Joined& j = joined[c.first];
    const Candidate& l = left.candidates[j.left];
    const Candidate& r = right.candidates[j.right];
    c.first = product_of(l.first, j.swapped ? r.second : r.first);
    c.second = product_of(l.second, j.swapped ? r.first : r.second);
  }
  node->haplotypeCount = piece.haplotypeCount;
  if (!node->wholeClass.empty() &&
      *std::max_element(node->wholeClass.begin(), node->wholeClass.end()) + 1 == piece.haplotypeCount) {
    node->wholeClass = std::vector<uint32_t>();
  }
  node->classed = true;
  piece.node = std::move(node);
  piece.candidates = std::move(candidates);
  piece.subjectStart = std::move(subjectStart);
  return piece;
}

// Each subject's most likely candidate of the piece as its two rows.
AlleleMatrix Chosen_haplotypes(const Piece& piece) {
  const uint32_t subjectCount = static_cast<uint32_t>(piece.subjectStart.size() - 1);
  AlleleMatrix rows(2 * subjectCount, piece.locusCount);
  std::vector<uint8_t> first(piece.locusCount);
  std::vector<uint8_t> second(piece.locusCount);
  for (uint32_t s = 0; s < subjectCount; ++s) {
    const Candidate& best = piece.candidates[piece.subjectStart[s]];
    Copy_haplotype(*piece.node, best.first, first.data());
    Copy_haplotype(*piece.node, best.second, second.data());
    for (uint32_t i = 0; i < piece.locusCount; ++i) {
      rows.set(2 * s, i + 1, first[i]);
      rows.set(2 * s + 1, i + 1, second[i]);
    }
  }
  return rows;
}

// Counts of 64-bit keys for Refine_gaps, which counts every row's stretches
// anew at each gap: open addressing in arrays made once, and a clear that
// touches only the slots in use, in place of a node made and freed per key
// and gap. A key never counted reads 0, as one counted down to 0 does.
class KeyCounts {
 public:
  // Room for at least `most` keys at a time, held at most half full.
  explicit KeyCounts(size_t most) {
    size_t capacity = 16;
    while (capacity < 2 * most) capacity *= 2;
    keys_.assign(capacity, 0);
    counts_.assign(capacity, 0);
    held_.assign(capacity, 0);
    shift_ = 64 - static_cast<uint32_t>(std::countr_zero(capacity));
  }
  // Forgets every key.
  void clear() {
    for (const size_t slot : used_) held_[slot] = 0;
    used_.clear();
  }
  // The count of key, made 0 when it is new.
  uint32_t& operator[](uint64_t key) {
    size_t slot = Slot(key);
    while (held_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & (keys_.size() - 1);
    if (held_[slot] == 0) {
      held_[slot] = 1;
      keys_[slot] = key;
      counts_[slot] = 0;
      used_.push_back(slot);
    }
    return counts_[slot];
  }
  // The count of key; 0 when it was never counted.
  uint32_t count(uint64_t key) const {
    for (size_t slot = Slot(key); held_[slot] != 0; slot = (slot + 1) & (keys_.size() - 1)) {
      if (keys_[slot] == key) return counts_[slot];
    }
    return 0;
  }

 private:
  size_t Slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }

  std::vector<uint64_t> keys_;    // the key of each slot in use
  std::vector<uint32_t> counts_;  // its count
  std::vector<uint8_t> held_;     // 1 where a slot is in use
  std::vector<size_t> used_;      // the slots in use, to clear
  uint32_t shift_ = 0;            // 64 less the bits of a slot number
};

// Swaps the codes of two packed rows (as Refine_gaps holds them) from locus
// `from` to the end.
void Swap_codes_from(std::vector<uint64_t>& a, std::vector<uint64_t>& b, uint32_t from) {
  const size_t word = from / 32;
  const uint64_t mask = ~((uint64_t{1} << (2u * (from % 32))) - 1u);
  const uint64_t exchanged = (a[word] ^ b[word]) & mask;
  a[word] ^= exchanged;
  b[word] ^= exchanged;
  std::swap_ranges(a.begin() + static_cast<std::ptrdiff_t>(word) + 1, a.end(),
                   b.begin() + static_cast<std::ptrdiff_t>(word) + 1);
}

// Re-decides, gap by gap, the relative orientation of every subject's two
// haplotypes on either side of the gap from the other subjects' current
// haplotypes. For each of three window lengths (half the window, the window,
// twice the window, in loci on each side of the gap) the stretches before and
// after the gap are joined both ways; a way's evidence is how many other
// haplotypes carry its two joined stretches (each count plus one half,
// multiplied). The way of larger evidence summed in logarithms over the three
// lengths is kept: short windows still find carriers across a recombination
// or a rare allele, long ones tell apart stretches that short ones see alike.
// A switch swaps the subject's alleles from the gap to the end. Subjects are
// taken in order and the counts follow every switch at once, so the result
// depends only on the input. rows holds subject k's haplotypes in rows 2k and
// 2k+1, locusCount codes each, packed 32 to a word (locus i at bits 2(i mod
// 32) of word i / 32), a quarter of the bytes of one code a byte.
void Refine_gaps(std::vector<std::vector<uint64_t>>& rows, uint32_t locusCount, uint32_t window) {
  if (window == 0 || locusCount < 2) return;
  constexpr int kScales = 3;
  const size_t rowCount = rows.size();
  const size_t subjectCount = rowCount / 2;
  // A stretch is kept as bits (allele 2 a one): the side before the gap in
  // the low word half, the locus next to the gap lowest; the side after it in
  // the high half, the locus after the gap lowest. Windows are capped so that
  // each side fits its half.
  const uint32_t longest = std::min<uint32_t>(window, kMaxRefineWindow);
  const uint32_t scale[kScales] = {std::max<uint32_t>(longest / 2, 1), longest, 2 * longest};
  auto bit = [&rows](size_t r, uint32_t locus) -> uint64_t {
    return ((rows[r][locus / 32] >> (2u * (locus % 32))) & 3u) == kAllele2;
  };
  // before[w][r], after[w][r]: row r's stretches at the current gap.
  std::vector<uint64_t> before[kScales];
  std::vector<uint64_t> after[kScales];
  for (int w = 0; w < kScales; ++w) {
    before[w].assign(rowCount, 0);
    after[w].assign(rowCount, 0);
    for (size_t r = 0; r < rowCount; ++r) {
      // Gap 1 (between loci 0 and 1): one locus before, scale[w] after.
      before[w][r] = bit(r, 0);
      for (uint32_t i = 0; i < scale[w] && 1 + i < locusCount; ++i) after[w][r] |= bit(r, 1 + i) << i;
    }
  }
  // Joined stretch -> carriers. A gap counts the rows' stretches, and each
  // switch adds at most two more: four keys a row at most.
  std::vector<KeyCounts> count;
  for (int w = 0; w < kScales; ++w) count.emplace_back(2 * rowCount);
  for (uint32_t gap = 1; gap < locusCount; ++gap) {
    if (gap > 1) {
      // Every row's stretches move one locus on: locus gap - 1 passes from
      // the side after the gap to the side before, locus gap - 1 + scale
      // enters the side after, the farthest locus before leaves.
      for (int w = 0; w < kScales; ++w) {
        const uint64_t keep = scale[w] == 32 ? 0xFFFFFFFFull : (uint64_t{1} << scale[w]) - 1;
        for (size_t r = 0; r < rowCount; ++r) {
          before[w][r] = ((before[w][r] << 1) | bit(r, gap - 1)) & keep;
          after[w][r] >>= 1;
          if (gap - 1 + scale[w] < locusCount) after[w][r] |= bit(r, gap - 1 + scale[w]) << (scale[w] - 1);
        }
      }
    }
    for (int w = 0; w < kScales; ++w) {
      count[w].clear();
      for (size_t r = 0; r < rowCount; ++r) ++count[w][before[w][r] | (after[w][r] << 32)];
    }
    for (size_t k = 0; k < subjectCount; ++k) {
      double balance = 0.0;  // log evidence of the switch minus that of the kept way
      uint64_t kept1[kScales];
      uint64_t kept2[kScales];
      uint64_t swapped1[kScales];
      uint64_t swapped2[kScales];
      for (int w = 0; w < kScales; ++w) {
        const uint64_t a0 = before[w][2 * k];
        const uint64_t b0 = before[w][2 * k + 1];
        const uint64_t a1 = after[w][2 * k] << 32;
        const uint64_t b1 = after[w][2 * k + 1] << 32;
        kept1[w] = a0 | a1;
        kept2[w] = b0 | b1;
        swapped1[w] = a0 | b1;
        swapped2[w] = b0 | a1;
        // Carriers among the others: the subject's own two stretches are taken off.
        auto others = [&](uint64_t key) {
          const double own = (key == kept1[w] ? 1.0 : 0.0) + (key == kept2[w] ? 1.0 : 0.0);
          return static_cast<double>(count[w].count(key)) - own + 0.5;
        };
        balance += std::log(others(swapped1[w]) * others(swapped2[w])) -
                   std::log(others(kept1[w]) * others(kept2[w]));
      }
      // Equal evidence (a side homozygous in every window gives exactly 0)
      // keeps the current way; the margin absorbs rounding of the logarithms.
      if (!(balance > 1e-9)) continue;
      for (int w = 0; w < kScales; ++w) {
        --count[w][kept1[w]];
        --count[w][kept2[w]];
        ++count[w][swapped1[w]];
        ++count[w][swapped2[w]];
        std::swap(after[w][2 * k], after[w][2 * k + 1]);
      }
      Swap_codes_from(rows[2 * k], rows[2 * k + 1], gap);
    }
  }
}

}  // namespace

Status Phase_by_ligation(const AlleleMatrix& genotypes, const LigationSettings& settings,
                         PhasingResult& result) {
  const uint32_t subjectCount = genotypes.haplotypeCount() / 2;
  const uint32_t locusCount = genotypes.snpCount();
  if (subjectCount == 0 || locusCount == 0) return Failed_status(StatusCode::kBadInput);

  // Segments of nearly equal length, the longer ones first, so that no short
  // remnant is phased on its own.
  const uint32_t length = std::max<uint32_t>(settings.segmentLength, 1);
  const uint32_t segmentCount = (locusCount + length - 1) / length;
  const uint32_t base = locusCount / segmentCount;
  const uint32_t longer = locusCount % segmentCount;
  std::vector<uint32_t> firstColumns(segmentCount + 1, 1);
  for (uint32_t g = 0; g < segmentCount; ++g) {
    firstColumns[g + 1] = firstColumns[g] + base + (g < longer ? 1 : 0);
  }
  // Level by level, neighbours are joined in pairs and an odd last piece
  // waits: piece q of a level is the join of pieces 2q and 2q + 1 of the
  // level below, or piece 2q itself when it is the last. pieceCounts[v]: the
  // pieces of level v (level 0: the segments).
  std::vector<size_t> pieceCounts{segmentCount};
  while (pieceCounts.back() > 1) pieceCounts.push_back((pieceCounts.back() + 1) / 2);
  const uint32_t levelCount = static_cast<uint32_t>(pieceCounts.size() - 1);

  // A piece of any level, made from its segments depth first: a join reads
  // its two pieces only, so the order of making them changes nothing, and
  // depth first only the pieces on the way are held, not a whole level.
  std::function<bool(uint32_t, size_t, Piece&)> make = [&](uint32_t level, size_t q, Piece& piece) {
    if (level == 0) {
      const uint32_t column = firstColumns[q];
      const uint32_t count = firstColumns[q + 1] - column;
      // The engine sees up to settings.context loci on either side as well.
      const uint32_t before = std::min(settings.context, column - 1);
      const uint32_t after = std::min(settings.context, locusCount + 1 - column - count);
      return Engine_phase(genotypes, column - before, before + count + after, before, count,
                          settings.keptPhasings, 0.0, piece, nullptr);
    }
    if (2 * q + 1 < pieceCounts[level - 1]) {
      Piece left;
      Piece right;
      if (!make(level - 1, 2 * q, left) || !make(level - 1, 2 * q + 1, right)) return false;
      piece = Join(left, right, settings);
      return true;
    }
    return make(level - 1, 2 * q, piece);
  };

  // The pieces of the lowest level with a few per thread are made side by
  // side, each depth first; the levels above them join their pairs side by
  // side, each into its own place.
  const size_t piecesPerLevel = 8 * static_cast<size_t>(std::max<uint32_t>(settings.threadCount, 1));
  uint32_t level = 0;
  while (level < levelCount && pieceCounts[level] > piecesPerLevel) ++level;
  std::vector<Piece> pieces(pieceCounts[level]);
  std::atomic<bool> engineFailed{false};
  Share_pieces(pieces.size(), settings.threadCount, [&](size_t q) {
    if (!engineFailed.load() && !make(level, q, pieces[q])) engineFailed.store(true);
  });
  if (engineFailed.load()) return Failed_status(StatusCode::kOutOfMemory);
  while (pieces.size() > 1) {
    std::vector<Piece> next((pieces.size() + 1) / 2);
    Share_pieces(next.size(), settings.threadCount, [&](size_t q) {
      const size_t p = 2 * q;
      if (p + 1 < pieces.size()) {
        next[q] = Join(pieces[p], pieces[p + 1], settings);
        pieces[p] = Piece();
        pieces[p + 1] = Piece();
      } else {
        next[q] = std::move(pieces[p]);
      }
    });
    pieces = std::move(next);
  }
  const Piece& whole = pieces[0];

  // Frequencies of the region's haplotypes from the final weights, summed in
  // candidate order; listed largest first, equal ones in order of first use.
  std::vector<double> frequency(whole.haplotypeCount, 0.0);
  for (const Candidate& c : whole.candidates) {
    frequency[c.first] += c.weight;
    frequency[c.second] += c.weight;
  }
  for (double& f : frequency) f = f / (2.0 * static_cast<double>(subjectCount));
  std::vector<uint32_t> order(whole.haplotypeCount);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&frequency](uint32_t a, uint32_t b) { return frequency[a] > frequency[b]; });
  uint32_t listed = 0;
  while (listed < order.size() && frequency[order[listed]] >= settings.frequencyFloor) ++listed;

  result = PhasingResult();
  result.haplotypes = Chosen_haplotypes(whole);
  result.listedHaplotypes = AlleleMatrix(listed, locusCount);
  for (uint32_t h = 0; h < listed; ++h) {
    std::vector<uint8_t> alleles(locusCount);
    Copy_haplotype(*whole.node, order[h], alleles.data());
    for (uint32_t i = 0; i < locusCount; ++i) result.listedHaplotypes.set(h, i + 1, alleles[i]);
    result.frequencies.push_back(frequency[order[h]]);
  }
  for (size_t h = listed; h < order.size(); ++h) {
    if (frequency[order[h]] > 0.0) ++result.droppedCount;
  }
  // The pieces' haplotypes are written out; they are let go before the
  // re-weighing needs its rows.
  pieces.clear();
  // The final re-weighing of every gap changes the chosen haplotypes only;
  // the list keeps the frequencies of the joined pieces.
  if (settings.refineWindow > 0) {
    const size_t wordsPerRow = (static_cast<size_t>(locusCount) + 31) / 32;
    std::vector<std::vector<uint64_t>> rows(2 * static_cast<size_t>(subjectCount),
                                            std::vector<uint64_t>(wordsPerRow, 0));
    for (uint32_t r = 0; r < rows.size(); ++r) {
      for (uint32_t i = 0; i < locusCount; ++i) {
        rows[r][i / 32] |= uint64_t{result.haplotypes.cell(r, i + 1)} << (2u * (i % 32));
      }
    }
    Refine_gaps(rows, locusCount, settings.refineWindow);
    for (uint32_t r = 0; r < rows.size(); ++r) {
      for (uint32_t i = 0; i < locusCount; ++i) {
        result.haplotypes.set(r, i + 1, static_cast<uint8_t>((rows[r][i / 32] >> (2u * (i % 32))) & 3u));
      }
    }
  }
  result.segmentLength = length;
  result.segmentCount = segmentCount;
  result.levelCount = levelCount;
  return Ok_status();
}

Status Phase_whole(const AlleleMatrix& genotypes, double frequencyFloor,
                   PhasingResult& result) {
  const uint32_t locusCount = genotypes.snpCount();
  if (genotypes.haplotypeCount() / 2 == 0 || locusCount == 0) {
    return Failed_status(StatusCode::kBadInput);
  }
  Piece piece;
  EngineListing listing;
  if (!Engine_phase(genotypes, 1, locusCount, 0, locusCount, 1, frequencyFloor, piece, &listing)) {
    return Failed_status(StatusCode::kOutOfMemory);
  }
  result = PhasingResult();
  result.haplotypes = Chosen_haplotypes(piece);
  result.listedHaplotypes = std::move(listing.haplotypes);
  result.frequencies = std::move(listing.frequencies);
  result.droppedCount = listing.droppedCount;
  result.segmentLength = locusCount;
  result.segmentCount = 1;
  result.levelCount = 0;
  return Ok_status();
}

}  // namespace qm
