#include "infer/copying_phasing.h"

#include <algorithm>
#include <cmath>

#include "base/shared_pieces.h"
#include "infer/chromosome_phasing.h"
#include "infer/copying_hmm.h"
#include "infer/phase_votes.h"

namespace qm {

namespace {

// Samples per piece of work: 32 samples are the 64 rows of one word of a
// site, so that no two threads write into the same word.
constexpr uint32_t kSamplesPerPiece = 32;

// The genotype code of sample s at column j.
uint8_t Genotype_code(const AlleleMatrix& genotypes, uint32_t s, uint32_t j) {
  const uint8_t a = genotypes.cell(2 * s, j);
  const uint8_t b = genotypes.cell(2 * s + 1, j);
  if (a == kMissingAllele || b == kMissingAllele || a == kUnphasedAllele ||
      b == kUnphasedAllele) {
    return kGenotypeMissing;
  }
  if (a != b) return kHeterozygous;
  return a == kAllele1 ? kHomozygous1 : kHomozygous2;
}

// The haplotype rows as bits (allele 2 set).
HaplotypeBits To_bits(const AlleleMatrix& haplotypes) {
  HaplotypeBits bits;
  bits.rowCount = haplotypes.haplotypeCount();
  bits.siteCount = haplotypes.snpCount();
  bits.wordsPerSite = (bits.rowCount + 63) / 64;
  bits.words.assign(static_cast<size_t>(bits.siteCount) * bits.wordsPerSite, 0);
  for (uint32_t site = 0; site < bits.siteCount; ++site) {
    for (uint32_t r = 0; r < bits.rowCount; ++r) {
      if (haplotypes.cell(r, site + 1) == kAllele2) {
        bits.words[static_cast<size_t>(site) * bits.wordsPerSite + r / 64] |= uint64_t{1} << (r % 64);
      }
    }
  }
  return bits;
}

// The same haplotypes with the order of the sites reversed.
HaplotypeBits Reversed(const HaplotypeBits& bits) {
  HaplotypeBits reversed = bits;
  for (uint32_t site = 0; site < bits.siteCount; ++site) {
    std::copy_n(bits.words.begin() + static_cast<size_t>(site) * bits.wordsPerSite,
                bits.wordsPerSite,
                reversed.words.begin() +
                    static_cast<size_t>(bits.siteCount - 1 - site) * bits.wordsPerSite);
  }
  return reversed;
}

void Set_bit(HaplotypeBits& bits, uint32_t row, uint32_t site, uint8_t allele) {
  uint64_t& word = bits.words[static_cast<size_t>(site) * bits.wordsPerSite + row / 64];
  const uint64_t mask = uint64_t{1} << (row % 64);
  word = allele != 0 ? (word | mask) : (word & ~mask);
}

// The chance of a jump between every column and the one before it, in
// column order (entry 0 unused).
std::vector<float> Jump_chances(std::span<const double> morgans, uint32_t rowCount,
                                double effectiveSize) {
  std::vector<float> jumps(morgans.size(), 1.0f);
  for (size_t j = 1; j < morgans.size(); ++j) {
    const double distance = morgans[j] - morgans[j - 1];
    // A step back in the map is a change of chromosome: any state may follow.
    if (distance < 0.0) continue;
    jumps[j] = static_cast<float>(1.0 - std::exp(-4.0 * effectiveSize * distance / rowCount));
  }
  return jumps;
}

// Fills sample s's view of the sweep (sites reversed when backwards) from
// the current haplotypes and its tracks (their sites numbered in the order
// of the sweep).
void Fill_sample(const AlleleMatrix& genotypes, const HaplotypeBits& current,
                 const SampleTracks& tracks, std::span<const float> jumps, uint32_t s,
                 bool backwards, CopyingSample& sample) {
  const uint32_t n = current.siteCount;
  const uint32_t k = static_cast<uint32_t>(tracks.size());
  sample.siteCount = n;
  sample.stateCount = k;
  sample.genotypes.resize(n);
  sample.first.resize(n);
  sample.second.resize(n);
  sample.stateAlleles.resize(static_cast<size_t>(n) * k);
  sample.jumpChance.resize(n);
  for (uint32_t site = 0; site < n; ++site) {
    const uint32_t t = backwards ? n - 1 - site : site;
    const uint8_t code = Genotype_code(genotypes, s, site + 1);
    sample.genotypes[t] = code;
    uint8_t a = current.allele(2 * s, site);
    uint8_t b = current.allele(2 * s + 1, site);
    // The current phase agrees with the typed genotype.
    if (code == kHomozygous1 || code == kHomozygous2) {
      a = b = code == kHomozygous2 ? 1 : 0;
    } else if (code == kHeterozygous && a == b) {
      b = static_cast<uint8_t>(1 - a);
    }
    sample.first[t] = a;
    sample.second[t] = b;
  }
  // The jump between sweep sites t-1 and t is the one between their columns.
  for (uint32_t t = 1; t < n; ++t) {
    sample.jumpChance[t] = backwards ? jumps[n - t] : jumps[t];
  }
  sample.jumpChance[0] = 1.0f;
  // The tracks are laid in the order of the sweep, site by site so that the
  // words of one site are read together.
  std::vector<size_t> segment(k, 0);
  for (uint32_t t = 0; t < n; ++t) {
    const uint32_t site = backwards ? n - 1 - t : t;
    const uint64_t* words = current.words.data() + static_cast<size_t>(site) * current.wordsPerSite;
    uint8_t* alleles = sample.stateAlleles.data() + static_cast<size_t>(t) * k;
    for (uint32_t track = 0; track < k; ++track) {
      const std::vector<TrackSegment>& segments = tracks[track];
      size_t& g = segment[track];
      while (g + 1 < segments.size() && segments[g + 1].firstSite <= t) ++g;
      const uint32_t row = segments[g].row;
      alleles[track] = static_cast<uint8_t>((words[row / 64] >> (row % 64)) & 1u);
    }
  }
}

// Sets every sample's phase in current to the relations its voted rounds
// counted in same (see Apply_relative_phase), on the threads.
void Apply_votes(const AlleleMatrix& genotypes, std::span<const uint16_t> same, uint32_t voted,
                 uint32_t threads, HaplotypeBits& current) {
  const uint32_t sampleCount = genotypes.haplotypeCount() / 2;
  const uint32_t siteCount = current.siteCount;
  const uint32_t pieceCount = (sampleCount + kSamplesPerPiece - 1) / kSamplesPerPiece;
  Share_pieces(pieceCount, std::max<uint32_t>(1, threads), [&](size_t piece) {
    std::vector<uint8_t> codes(siteCount), first(siteCount), second(siteCount);
    const uint32_t begin = static_cast<uint32_t>(piece) * kSamplesPerPiece;
    const uint32_t end = std::min(sampleCount, begin + kSamplesPerPiece);
    for (uint32_t s = begin; s < end; ++s) {
      for (uint32_t site = 0; site < siteCount; ++site) {
        codes[site] = Genotype_code(genotypes, s, site + 1);
        first[site] = current.allele(2 * s, site);
        second[site] = current.allele(2 * s + 1, site);
      }
      Apply_relative_phase(codes, same.subspan(static_cast<size_t>(s) * siteCount, siteCount),
                           voted, first, second);
      for (uint32_t site = 0; site < siteCount; ++site) {
        Set_bit(current, 2 * s, site, first[site]);
        Set_bit(current, 2 * s + 1, site, second[site]);
      }
    }
  });
}

}  // namespace

void Copying_rounds(const AlleleMatrix& genotypes, std::span<const double> morgans,
                    const CopyingSettings& settings, AlleleMatrix& haplotypes) {
  const uint32_t sampleCount = genotypes.haplotypeCount() / 2;
  const uint32_t siteCount = genotypes.snpCount();
  if (sampleCount == 0 || siteCount == 0 || haplotypes.haplotypeCount() < 2 * sampleCount ||
      haplotypes.haplotypeCount() < 3 || haplotypes.snpCount() != siteCount ||
      morgans.size() != siteCount) {
    return;
  }
  HaplotypeBits current = To_bits(haplotypes);
  HaplotypeBits next = current;
  const std::vector<float> jumps = Jump_chances(morgans, current.rowCount, settings.effectiveSize);
  const uint32_t pieceCount = (sampleCount + kSamplesPerPiece - 1) / kSamplesPerPiece;
  // At most 255 rounds vote, so that their sums fit 16 bits.
  const uint32_t voted = std::min({settings.votedRounds, settings.rounds, 255u});
  // same[s * siteCount + j]: the voted rounds that kept sample s's
  // heterozygous site j on the haplotype of its previous one.
  std::vector<uint16_t> same(voted > 0 ? static_cast<size_t>(sampleCount) * siteCount : 0, 0);
  for (uint32_t round = 0; round < settings.rounds; ++round) {
    // The states are chosen by their stretches shared with the sample up to
    // each site in the order of the sweep, the side it has made anew.
    const bool backwards = round % 2 == 1;
    const std::vector<SampleTracks> tracks =
        backwards ? Select_conditioning(Reversed(current), sampleCount, settings.conditioning,
                                        settings.threads)
                  : Select_conditioning(current, sampleCount, settings.conditioning,
                                        settings.threads);
    Share_pieces(pieceCount, std::max<uint32_t>(1, settings.threads), [&](size_t piece) {
      CopyingSample sample;
      SweepStore store;
      std::vector<uint8_t> first;
      std::vector<uint8_t> second;
      std::vector<float> chances;
      const uint32_t begin = static_cast<uint32_t>(piece) * kSamplesPerPiece;
      const uint32_t end = std::min(sampleCount, begin + kSamplesPerPiece);
      for (uint32_t s = begin; s < end; ++s) {
        Fill_sample(genotypes, current, tracks[s], jumps, s, backwards, sample);
        // A fixed seed per sample and round: the draws do not depend on the
        // order the samples are phased in.
        const bool votes = round + voted >= settings.rounds;
        const uint64_t seed = round < settings.drawnRounds || votes
                                  ? (uint64_t{round + 1} << 32) + s + 1
                                  : 0;
        Sweep_sample(sample, settings.mismatch, seed, store, first, second,
                     votes ? &chances : nullptr);
        if (votes) {
          Tally_relative_phase(sample.genotypes, first, chances, backwards,
                               std::span(same).subspan(static_cast<size_t>(s) * siteCount, siteCount));
        }
        for (uint32_t site = 0; site < siteCount; ++site) {
          const uint32_t t = backwards ? siteCount - 1 - site : site;
          Set_bit(next, 2 * s, site, first[t]);
          Set_bit(next, 2 * s + 1, site, second[t]);
        }
      }
    });
    std::swap(current, next);
    // Rows not phased (fixed rows) are the same in both.
  }
  if (voted > 0) Apply_votes(genotypes, same, voted, settings.threads, current);
  for (uint32_t site = 0; site < siteCount; ++site) {
    for (uint32_t r = 0; r < 2 * sampleCount; ++r) {
      haplotypes.set(r, site + 1, current.allele(r, site) != 0 ? kAllele2 : kAllele1);
    }
  }
}

Status Phase_by_copying(const AlleleMatrix& genotypes, std::span<const double> morgans,
                        const CopyingSettings& settings, PhasingResult& result) {
  PhasingResult phased;
  {
    // The start is ligated stretch by stretch, so that its memory stays
    // bounded; the rounds mend the joins (an exchange from a site on is one
    // of the arrangements every sweep weighs).
    const uint32_t samples = std::max<uint32_t>(1, genotypes.haplotypeCount() / 2);
    const uint32_t stretch =
        std::max<uint32_t>(kStartMinSnps, static_cast<uint32_t>(settings.startGenotypes / samples));
    if (genotypes.snpCount() <= stretch) {
      const Status status = Phase_by_ligation(genotypes, LigationSettings{}, phased);
      if (!Is_ok(status)) return status;
    } else {
      // The stretches are ligated side by side, each on its own.
      const uint32_t stretchCount = (genotypes.snpCount() + stretch - 1) / stretch;
      std::vector<PhasingResult> parts(stretchCount);
      std::vector<Status> statuses(stretchCount);
      Share_pieces(stretchCount, std::max<uint32_t>(1, settings.threads), [&](size_t piece) {
        const uint32_t first = 1 + static_cast<uint32_t>(piece) * stretch;
        const uint32_t last = std::min(genotypes.snpCount(), first + stretch - 1);
        std::vector<uint32_t> columns(last - first + 1);
        for (uint32_t j = first; j <= last; ++j) columns[j - first] = j;
        statuses[piece] =
            Phase_by_ligation(genotypes.keepColumns(columns), LigationSettings{}, parts[piece]);
      });
      phased.haplotypes = AlleleMatrix(genotypes.haplotypeCount(), 0);
      phased.haplotypes.reserveColumns(genotypes.snpCount());
      for (uint32_t piece = 0; piece < stretchCount; ++piece) {
        if (!Is_ok(statuses[piece])) return statuses[piece];
        const PhasingResult& part = parts[piece];
        for (uint32_t j = 1; j <= part.haplotypes.snpCount(); ++j) {
          phased.haplotypes.appendColumnWords(part.haplotypes.columnWords(j));
        }
        phased.segmentLength = std::max(phased.segmentLength, part.segmentLength);
        phased.levelCount = std::max(phased.levelCount, part.levelCount);
        parts[piece] = PhasingResult();
      }
    }
  }
  Copying_rounds(genotypes, morgans, settings, phased.haplotypes);
  return Finish_copied_phasing(settings, phased, result);
}

Status Finish_copied_phasing(const CopyingSettings& settings, PhasingResult& phased,
                             PhasingResult& result) {
  phased.listedHaplotypes = AlleleMatrix();
  phased.frequencies.clear();
  phased.droppedCount = 0;
  List_phased_rows(kDefaultFrequencyFloor, phased);
  phased.segmentCount = settings.rounds;
  result = std::move(phased);
  return Ok_status();
}

}  // namespace qm
