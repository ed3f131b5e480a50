#include "capture/snp_capture.h"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

#include "base/shared_pieces.h"

namespace qm {

namespace {

// The group whose indicator has the highest r-square with the SNP, and that
// r-square: n rows, inGroup[h] of them in group h, second of them with the
// SNP's second allele, secondInGroup[h] of those in group h. Ties to the
// first group; -1 when there is no group.
std::pair<double, size_t> Best_group(uint64_t n, const std::vector<uint64_t>& inGroup,
                                     uint64_t second, const std::vector<uint64_t>& secondInGroup,
                                     size_t groups) {
  double best = -1.0;
  size_t bestGroup = 0;
  for (size_t h = 0; h < groups; ++h) {
    const double r2 = R2_of_counts(n, inGroup[h], second, secondInGroup[h]);
    if (r2 > best) {
      best = r2;
      bestGroup = h;
    }
  }
  return {best, bestGroup};
}

// The best single tag of every column within its window.
void Best_single_tags(const PairSource& source, std::span<const ColumnSpan> windows,
                      std::span<const uint32_t> allTags, uint32_t threadCount,
                      std::vector<SnpCapture>& capture) {
  const uint32_t columns = static_cast<uint32_t>(capture.size());
  constexpr uint32_t kColumnsPerPiece = 256;
  Share_column_runs(columns, kColumnsPerPiece, threadCount, [&](size_t, uint32_t first, uint32_t end) {
    for (uint32_t c = first; c < end; ++c) {
      SnpCapture& snp = capture[c - 1];
      if (std::binary_search(allTags.begin(), allTags.end(), c)) {
        snp.tagColumn = c;
        snp.r2Pairwise = 1.0;
        continue;
      }
      const ColumnSpan window = windows[c - 1];
      const auto begin = std::lower_bound(allTags.begin(), allTags.end(), window.first);
      const auto end = std::upper_bound(begin, allTags.end(), window.last);
      // The best r-square, the first tag in column order keeping a tie:
      // whatever order the tags are looked at in, a tag replaces the one
      // kept when above it, or level with it and before it.
      const auto consider = [&](uint32_t tag, double r2) {
        if (snp.tagColumn == 0 || r2 > snp.r2Pairwise || (r2 == snp.r2Pairwise && tag < snp.tagColumn)) {
          snp.tagColumn = tag;
          snp.r2Pairwise = r2;
        }
      };
      if (source.blockOf.empty() || !source.crossBlock) {
        for (auto tag = begin; tag != end; ++tag) consider(*tag, Source_r2(source, c, *tag));
        continue;
      }
      // Rows phased within blocks: the tags of the SNP's own block, counted
      // on the rows, first; then those of other blocks, each passed over
      // when its r-square is proved below the best so far
      // (Source_r2_unless_below), so that it could not have been kept.
      const uint32_t home = source.blockOf[c - 1];
      for (auto tag = begin; tag != end; ++tag) {
        if (source.blockOf[*tag - 1] == home) consider(*tag, Source_r2(source, c, *tag));
      }
      for (auto tag = begin; tag != end; ++tag) {
        if (source.blockOf[*tag - 1] == home) continue;
        if (snp.tagColumn == 0) {
          consider(*tag, Source_r2(source, c, *tag));
          continue;
        }
        const double r2 = Source_r2_unless_below(source, c, *tag, snp.r2Pairwise);
        if (r2 >= 0.0) consider(*tag, r2);
      }
    }
  });
}

// The best tag haplotype of every SNP of one block with two tags or more:
// the rows called at every tag are grouped by their alleles at the tags,
// and each group's indicator is set against the SNP on the rows called
// there too.
void Best_haplotypes(const CapturePlanes& planes, ColumnSpan block,
                     std::span<const uint32_t> tags, std::vector<SnpCapture>& capture) {
  const uint32_t rows = planes.rowCount;
  std::map<std::vector<uint8_t>, uint32_t> keys;
  std::vector<uint8_t> key(tags.size());
  std::vector<int32_t> groupOf(rows, -1);
  std::vector<std::vector<uint8_t>> rowKeys(rows);
  for (uint32_t row = 0; row < rows; ++row) {
    bool called = true;
    for (size_t t = 0; t < tags.size() && called; ++t) {
      called = planes.calledAt(tags[t], row);
      key[t] = planes.secondAt(tags[t], row) ? 2 : 1;
    }
    if (!called) continue;
    keys.emplace(key, 0);
    rowKeys[row] = key;
  }
  // Groups numbered in the order of their allele digits.
  std::vector<std::vector<uint8_t>> haplotypes;
  for (auto& [k, id] : keys) {
    id = static_cast<uint32_t>(haplotypes.size());
    haplotypes.push_back(k);
  }
  for (uint32_t row = 0; row < rows; ++row) {
    if (!rowKeys[row].empty()) groupOf[row] = static_cast<int32_t>(keys[rowKeys[row]]);
  }
  const size_t groups = haplotypes.size();
  std::vector<uint64_t> inGroup(groups), secondInGroup(groups);
  for (uint32_t c = block.first; c <= block.last; ++c) {
    std::fill(inGroup.begin(), inGroup.end(), 0);
    std::fill(secondInGroup.begin(), secondInGroup.end(), 0);
    uint64_t n = 0, second = 0;
    for (uint32_t row = 0; row < rows; ++row) {
      if (groupOf[row] < 0 || !planes.calledAt(c, row)) continue;
      const bool two = planes.secondAt(c, row);
      ++n;
      ++inGroup[groupOf[row]];
      if (two) {
        ++second;
        ++secondInGroup[groupOf[row]];
      }
    }
    SnpCapture& snp = capture[c - 1];
    const auto [best, bestGroup] = Best_group(n, inGroup, second, secondInGroup, groups);
    if (best > snp.r2Haplotype) {
      snp.r2Haplotype = best;
      snp.byHaplotype = true;
      snp.haplotype = haplotypes[bestGroup];
    }
  }
}

// The groups of the usable rows by their alleles at the tags, as one row
// plane each (words words a group, in groupPlanes) with its allele word in
// keys, the first tag the highest bit: the usable rows are split tag after
// tag, each group into its rows of allele 1 then those of allele 2, and
// empty parts dropped, so that the groups come out in the order of their
// allele digits, as sorting their words gives. A few word operations a
// group and tag in place of a look at every row. False, with nothing kept,
// when more than maxGroups groups appear on the way.
bool Split_by_tags(const CapturePlanes& planes, std::span<const uint32_t> tags,
                   std::span<const uint64_t> usable, size_t maxGroups,
                   std::vector<uint64_t>& keys, std::vector<uint64_t>& groupPlanes) {
  const uint32_t words = planes.wordsPerColumn;
  keys.assign(1, 0);
  groupPlanes.assign(usable.begin(), usable.end());
  std::vector<uint64_t> nextKeys, nextPlanes(words);
  for (size_t t = 0; t < tags.size(); ++t) {
    const std::span<const uint64_t> second = planes.secondOf(tags[t]);
    nextKeys.clear();
    nextPlanes.clear();
    for (size_t g = 0; g < keys.size(); ++g) {
      const uint64_t* group = groupPlanes.data() + g * words;
      for (uint64_t allele = 0; allele < 2; ++allele) {
        const size_t at = nextPlanes.size();
        nextPlanes.resize(at + words);
        uint64_t any = 0;
        for (uint32_t w = 0; w < words; ++w) {
          const uint64_t part = group[w] & (allele != 0 ? second[w] : ~second[w]);
          nextPlanes[at + w] = part;
          any |= part;
        }
        if (any == 0) {
          nextPlanes.resize(at);
          continue;
        }
        nextKeys.push_back((keys[g] << 1) | allele);
      }
    }
    if (nextKeys.size() > maxGroups) {
      keys.clear();
      groupPlanes.clear();
      return false;
    }
    keys.swap(nextKeys);
    groupPlanes.swap(nextPlanes);
  }
  return true;
}

// The rows of plane a column called (count), and of them those holding its
// second allele (second), over words words. Inlined into its callers, so
// that each of their builds counts with its own instructions.
[[gnu::always_inline]] inline void Count_called(const uint64_t* plane, std::span<const uint64_t> called,
                  std::span<const uint64_t> second, uint32_t words, uint64_t& count,
                  uint64_t& secondCount) {
  uint64_t in = 0, two = 0;
  for (uint32_t w = 0; w < words; ++w) {
    const uint64_t here = plane[w] & called[w];
    in += static_cast<uint64_t>(std::popcount(here));
    two += static_cast<uint64_t>(std::popcount(here & second[w]));
  }
  count = in;
  secondCount = two;
}

// The haplotype of allele word key over tagCount tags (the first tag the
// highest bit) as allele codes 1 and 2 in tag order.
std::vector<uint8_t> Haplotype_of_key(uint64_t key, size_t tagCount) {
  std::vector<uint8_t> haplotype(tagCount, 1);
  for (size_t t = 0; t < tagCount; ++t) {
    if ((key >> (tagCount - 1 - t)) & 1u) haplotype[t] = 2;
  }
  return haplotype;
}

// The best group of every open column, its rows counted against the
// column by population counts of each group's plane (Split_by_tags);
// a column takes it when it is above the column's best so far.
QM_WITH_POPCNT
void Count_groups_by_planes(const CapturePlanes& planes, std::span<const uint32_t> open,
                            std::span<const uint64_t> usable, std::span<const uint64_t> keys,
                            std::span<const uint64_t> groupPlanes, size_t tagCount,
                            std::vector<SnpCapture>& capture) {
  const uint32_t words = planes.wordsPerColumn;
  const size_t groups = keys.size();
  std::vector<uint64_t> inGroup(groups), secondInGroup(groups);
  for (const uint32_t c : open) {
    const std::span<const uint64_t> called = planes.calledOf(c);
    const std::span<const uint64_t> second = planes.secondOf(c);
    uint64_t n = 0, secondCount = 0;
    Count_called(usable.data(), called, second, words, n, secondCount);
    for (size_t h = 0; h < groups; ++h) {
      Count_called(groupPlanes.data() + h * words, called, second, words, inGroup[h],
                   secondInGroup[h]);
    }
    SnpCapture& snp = capture[c - 1];
    const auto [best, bestGroup] = Best_group(n, inGroup, secondCount, secondInGroup, groups);
    if (best > snp.r2Haplotype) {
      snp.r2Haplotype = best;
      snp.byHaplotype = true;
      snp.haplotype = Haplotype_of_key(keys[bestGroup], tagCount);
    }
  }
}

// Best_haplotypes for a block of at most 64 tags, with the same results:
// a row's alleles at the tags are the bits of one word, the first tag the
// highest bit, so that the words sort as the allele digits do; the rows of
// each group are counted against a SNP by population counts of the group's
// row plane when the groups are few, otherwise row by row.
QM_WITH_POPCNT
void Best_haplotypes_packed(const CapturePlanes& planes, ColumnSpan block,
                            std::span<const uint32_t> tags, std::vector<SnpCapture>& capture) {
  const uint32_t rows = planes.rowCount;
  const uint32_t words = planes.wordsPerColumn;
  const size_t tagCount = tags.size();
  // The rows called at every tag (no bit past the last row: the planes hold none).
  std::vector<uint64_t> usable(words, ~uint64_t{0});
  for (const uint32_t tag : tags) {
    const std::span<const uint64_t> called = planes.calledOf(tag);
    for (uint32_t w = 0; w < words; ++w) usable[w] &= called[w];
  }
  // Only a SNP whose best r-square is still below 1 can change: a group's
  // r-square is at most 1 (R2_of_counts) and must be above the best to
  // replace it. A block whose SNPs are all tags, or all predicted fully by
  // one tag, is left as it is.
  std::vector<uint32_t> open;
  for (uint32_t c = block.first; c <= block.last; ++c) {
    if (capture[c - 1].r2Haplotype < 1.0) open.push_back(c);
  }
  if (open.empty()) return;
  // Few groups: split by the tags' planes, without a look at every row.
  // The group planes count the same rows as the look at rows below, so the
  // counts and so the r-squares are the same.
  constexpr size_t kSplitGroups = 64;
  std::vector<uint64_t> splitKeys, splitPlanes;
  if (Split_by_tags(planes, tags, usable, kSplitGroups, splitKeys, splitPlanes)) {
    // No group: no row is called at every tag.
    if (splitKeys.empty()) return;
    Count_groups_by_planes(planes, open, usable, splitKeys, splitPlanes, tagCount, capture);
    return;
  }
  std::vector<uint64_t> keyOf(rows, 0);
  for (size_t t = 0; t < tagCount; ++t) {
    const uint64_t bit = uint64_t{1} << (tagCount - 1 - t);
    const std::span<const uint64_t> second = planes.secondOf(tags[t]);
    for (uint32_t w = 0; w < words; ++w) {
      for (uint64_t m = second[w] & usable[w]; m != 0; m &= m - 1) {
        keyOf[static_cast<size_t>(w) * 64 + static_cast<uint32_t>(std::countr_zero(m))] |= bit;
      }
    }
  }
  // Groups numbered in the order of their allele digits. A block's rows
  // mostly share a few haplotypes: the distinct words are gathered by a
  // look among those already seen while they are few, all rows sorted
  // otherwise.
  constexpr size_t kFewGroups = 64;
  std::vector<uint64_t> haplotypes;
  bool few = true;
  uint64_t last = 0;
  for (uint32_t w = 0; w < words && few; ++w) {
    for (uint64_t m = usable[w]; m != 0 && few; m &= m - 1) {
      const uint64_t key = keyOf[static_cast<size_t>(w) * 64 + static_cast<uint32_t>(std::countr_zero(m))];
      if (!haplotypes.empty() && key == last) continue;
      last = key;
      if (std::find(haplotypes.begin(), haplotypes.end(), key) != haplotypes.end()) continue;
      haplotypes.push_back(key);
      few = haplotypes.size() <= kFewGroups;
    }
  }
  if (!few) {
    haplotypes.clear();
    for (uint32_t w = 0; w < words; ++w) {
      for (uint64_t m = usable[w]; m != 0; m &= m - 1) {
        haplotypes.push_back(keyOf[static_cast<size_t>(w) * 64 + static_cast<uint32_t>(std::countr_zero(m))]);
      }
    }
  }
  std::sort(haplotypes.begin(), haplotypes.end());
  haplotypes.erase(std::unique(haplotypes.begin(), haplotypes.end()), haplotypes.end());
  const size_t groups = haplotypes.size();
  if (groups == 0) return;
  std::vector<uint32_t> groupOf(rows, 0);
  for (uint32_t w = 0; w < words; ++w) {
    for (uint64_t m = usable[w]; m != 0; m &= m - 1) {
      const size_t row = static_cast<size_t>(w) * 64 + static_cast<uint32_t>(std::countr_zero(m));
      groupOf[row] = static_cast<uint32_t>(
          std::lower_bound(haplotypes.begin(), haplotypes.end(), keyOf[row]) - haplotypes.begin());
    }
  }
  // Two population counts per group and word against one per called row.
  const bool byPlanes = groups * words * 2 <= rows;
  std::vector<uint64_t> groupPlanes;
  if (byPlanes) {
    groupPlanes.assign(groups * words, 0);
    for (uint32_t w = 0; w < words; ++w) {
      for (uint64_t m = usable[w]; m != 0; m &= m - 1) {
        const uint32_t b = static_cast<uint32_t>(std::countr_zero(m));
        groupPlanes[groupOf[static_cast<size_t>(w) * 64 + b] * words + w] |= uint64_t{1} << b;
      }
    }
  }
  std::vector<uint64_t> inGroup(groups), secondInGroup(groups);
  for (const uint32_t c : open) {
    const std::span<const uint64_t> called = planes.calledOf(c);
    const std::span<const uint64_t> second = planes.secondOf(c);
    uint64_t n = 0, secondCount = 0;
    Count_called(usable.data(), called, second, words, n, secondCount);
    if (byPlanes) {
      for (size_t h = 0; h < groups; ++h) {
        Count_called(groupPlanes.data() + h * words, called, second, words, inGroup[h],
                     secondInGroup[h]);
      }
    } else {
      std::fill(inGroup.begin(), inGroup.end(), 0);
      std::fill(secondInGroup.begin(), secondInGroup.end(), 0);
      for (uint32_t w = 0; w < words; ++w) {
        const uint64_t here = usable[w] & called[w];
        for (uint64_t m = here; m != 0; m &= m - 1) {
          const uint32_t b = static_cast<uint32_t>(std::countr_zero(m));
          const uint32_t g = groupOf[static_cast<size_t>(w) * 64 + b];
          ++inGroup[g];
          secondInGroup[g] += (second[w] >> b) & 1u;
        }
      }
    }
    SnpCapture& snp = capture[c - 1];
    const auto [best, bestGroup] = Best_group(n, inGroup, secondCount, secondInGroup, groups);
    if (best > snp.r2Haplotype) {
      snp.r2Haplotype = best;
      snp.byHaplotype = true;
      snp.haplotype.assign(tagCount, 1);
      for (size_t t = 0; t < tagCount; ++t) {
        if ((haplotypes[bestGroup] >> (tagCount - 1 - t)) & 1u) snp.haplotype[t] = 2;
      }
    }
  }
}

}  // namespace

std::vector<SnpCapture> Compute_capture(const PairSource& source,
                                        std::span<const SnpRecord> snps,
                                        const CapturePanel& panel,
                                        const CaptureSettings& settings) {
  const CapturePlanes& planes = *source.planes;
  std::vector<SnpCapture> capture(planes.columnCount);
  std::vector<uint32_t> allTags;
  for (size_t b = 0; b < panel.blocks.size(); ++b) {
    for (uint32_t c = panel.blocks[b].first; c <= panel.blocks[b].last; ++c) {
      capture[c - 1].block = static_cast<uint32_t>(b);
    }
    allTags.insert(allTags.end(), panel.tags[b].begin(), panel.tags[b].end());
  }
  std::sort(allTags.begin(), allTags.end());
  allTags.erase(std::unique(allTags.begin(), allTags.end()), allTags.end());
  const std::vector<ColumnSpan> windows = Capture_windows(snps, settings.window);
  Best_single_tags(source, windows, allTags, settings.threadCount, capture);
  for (SnpCapture& snp : capture) snp.r2Haplotype = snp.r2Pairwise;
  // A haplotype of one tag is that tag's allele: it says nothing the tag
  // does not, so only blocks of two tags or more are grouped.
  std::vector<size_t> grouped;
  for (size_t b = 0; b < panel.blocks.size(); ++b) {
    if (panel.tags[b].size() >= 2) grouped.push_back(b);
  }
  Share_pieces(grouped.size(), settings.threadCount, [&](size_t piece) {
    const size_t b = grouped[piece];
    if (panel.tags[b].size() <= 64) {
      Best_haplotypes_packed(planes, panel.blocks[b], panel.tags[b], capture);
    } else {
      Best_haplotypes(planes, panel.blocks[b], panel.tags[b], capture);
    }
  });
  for (SnpCapture& snp : capture) snp.captured = snp.r2Haplotype >= settings.r2Threshold;
  return capture;
}

CaptureSummary Summarize_capture(std::span<const SnpCapture> capture,
                                 std::span<const float> minorFrequencies, double r2Threshold,
                                 uint32_t tagCount) {
  CaptureSummary summary;
  summary.tagCount = tagCount;
  summary.bins[0].low = 0.05;
  summary.bins[0].high = 0.1;
  summary.bins[1].low = 0.1;
  summary.bins[1].high = 0.2;
  summary.bins[2].low = 0.2;
  summary.bins[2].high = 0.5;
  for (size_t c = 0; c < capture.size(); ++c) {
    const SnpCapture& snp = capture[c];
    const bool pairwise = snp.r2Pairwise >= r2Threshold;
    const bool haplotype = snp.r2Haplotype >= r2Threshold;
    summary.snpCount += 1;
    summary.pairwiseCount += pairwise;
    summary.haplotypeCount += haplotype;
    summary.r2Sum += snp.r2Haplotype;
    // The frequencies are held as floats: the ends are compared as floats
    // too, so that a SNP of exactly 12 minor alleles in 120 is in [0.1, 0.2).
    const float f = c < minorFrequencies.size() ? minorFrequencies[c] : -1.0f;
    CaptureBin* bin = nullptr;
    if (f >= 0.2f) {
      bin = &summary.bins[2];
    } else if (f >= 0.1f) {
      bin = &summary.bins[1];
    } else if (f >= 0.05f) {
      bin = &summary.bins[0];
    }
    if (bin == nullptr) {
      summary.rareCount += 1;
      continue;
    }
    bin->snpCount += 1;
    bin->pairwiseCount += pairwise;
    bin->haplotypeCount += haplotype;
    bin->r2Sum += snp.r2Haplotype;
  }
  return summary;
}

}  // namespace qm
