#include "engine/plink_partition.h"

#include <ostream>
#include <vector>

#include "base/observed_streams.h"
#include "blocks/called_haplotype_counts.h"
#include "blocks/plink_blocks.h"
#include "blocks/plink_pair_scan.h"
#include "capture/genotype_plane_window.h"
#include "capture/genotype_two_locus.h"
#include "model/chromosome_runs.h"
#include "engine/plink_founders.h"
#include "tags/tag_params.h"

namespace qm {

namespace {

// The blocks of the working matrix: genotype rows (rows 2i and 2i + 1 of
// sample i, phase unknown or forgotten) give each pair a genotype table of
// the samples called at both SNPs; haplotype rows give known haplotypes,
// a row missing at either SNP left out of that pair.
std::vector<ColumnRange> Partition_plink(const AlleleMatrix& working, bool genotypeRows,
                                         std::span<const int64_t> positions,
                                         std::span<const uint32_t> runs, uint32_t maxKb,
                                         uint32_t threadCount) {
  if (genotypeRows) {
    // Each thread holds the planes of the columns its run of first SNPs
    // reaches (one window of this scan's key a thread), in place of the
    // planes of every column.
    const uint32_t capacity = Plink_pair_window(positions, runs, maxKb) + 1;
    const uint64_t key = Next_plane_window_key();
    const auto bounds = [&working, capacity, key](uint32_t a, uint32_t b) {
      thread_local GenotypePlaneWindow window;
      if (window.key != key) window = Make_plane_window(working, capacity, key);
      const GenotypeTable table = Window_genotype_table(window, a, b);
      std::array<uint32_t, 9> counts{};
      for (uint32_t i = 0; i < 3; ++i) {
        for (uint32_t j = 0; j < 3; ++j) counts[3 * i + j] = static_cast<uint32_t>(table[i][j]);
      }
      return Plink_genotype_bounds_early(counts);
    };
    return Plink_block_ranges(working.snpCount(), positions, runs, bounds, maxKb, true, threadCount);
  }
  const auto bounds = [&](uint32_t a, uint32_t b) {
    return Plink_haplotype_bounds_early(Called_haplotype_counts(working, a, b));
  };
  return Plink_block_ranges(working.snpCount(), positions, runs, bounds, maxKb, true, threadCount);
}

}  // namespace

Status Partition_plink_and_tag(AlleleMatrix& matrix, const RowWeights& weights,
                               const PartitionParams& params, const KeptSnps& kept,
                               bool genotypeRows, uint32_t maxKb, StageObserver& observer,
                               RunResult& result, std::span<const uint8_t> founderRows) {
  ObservedStreams io(observer);
  std::vector<int64_t> positions;
  for (const SnpRecord& record : kept.records) {
    if (record.position <= 0) {
      io.err << "quillmark: --blocks plink needs the position of every SNP; " << record.name
             << " has none" << std::endl;
      return Failed_status(StatusCode::kNoPartition);
    }
    positions.push_back(record.position);
  }
  const std::vector<uint32_t> runs = Chromosome_run_numbers(kept.records);
  const uint32_t threads = params.threadCount == 0 ? 1 : params.threadCount;
  const std::vector<ColumnRange> ranges =
      founderRows.empty()
          ? Partition_plink(matrix, genotypeRows, positions, runs, maxKb, threads)
          : Partition_plink(Founder_rows_of(matrix, founderRows), genotypeRows, positions, runs,
                            maxKb, threads);
  // With no tag search nothing reads the blocks' haplotypes afterwards (the
  // pair table and picture of --blocks plink read the genotypes as they
  // were), so the blocks are not phased.
  PartitionParams tagging = params;
  if (params.tags.criterion == TagCriterion::kNone) tagging.blocks.genotypeMode = false;
  return Tag_given_blocks(matrix, weights, tagging, kept, ranges, observer, result);
}

}  // namespace qm
