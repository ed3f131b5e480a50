// The two tab-separated result tables of the long-option face:
// PREFIX.blocks.tsv, one row a block, and PREFIX.snps.tsv, one row an input
// record, kept or not. Both are written under a temporary name and renamed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/sample_input.h"
#include "model/run_result.h"
#include "model/snp_record.h"
#include "base/stage_observer.h"

namespace qm {

// What the block table says of a block besides its tags: the tags the user
// required, the SNPs the user ruled out that lie in the block, and whether
// the tags reach the threshold.
struct BlockMark {
  std::vector<uint32_t> forcedColumns;  // working columns, ascending
  std::vector<uint32_t> barredColumns;  // working columns, ascending
  bool captured = false;                // the value reaches the tag threshold
};

// What the SNP table says of a kept SNP's capture by the tags, as its cells.
struct CaptureCells {
  std::string bestTag;      // the tag or tag haplotype that predicts the SNP best; "." when none
  std::string r2Pairwise;   // best r-square with a single tag
  std::string r2Haplotype;  // best r-square with a tag or a tag haplotype of its block
  std::string captured;     // "yes" or "no"
};

// What the tables know of the input besides the run's result.
struct TableInput {
  std::span<const SnpRecord> snps;              // records the run saw; snps[i] is input SNP number i + 1
  std::span<const uint32_t> recordNumbers;      // record number of each of snps (1-based); empty: i + 1
  std::span<const SkippedRecord> skipped;       // records the reader passed over, in input order
  std::span<const float> minorFrequencies;      // minor-allele frequency of each of snps; empty: unknown
  std::span<const BlockMark> marks;             // one per block of the result; empty: unknown
  std::span<const CaptureCells> capture;        // one per kept SNP (working column); empty: unknown
  bool untagged = false;                        // no tag search was made: value is "."
};

// The name a table gives a record: its own, or "snpN" for record number N
// when it has none.
std::string Record_name(const std::string& name, uint32_t recordNumber);

// Writes PREFIX.blocks.tsv: block, chrom, first_pos, last_pos, span_kb, snps,
// first_snp, last_snp, tag_count, tags, value, forced, excluded, captured,
// search.
// span_kb is the exact difference of the positions in kb with three
// decimals; tags, forced (the required tags) and excluded (the ruled-out
// SNPs of the block) are named in column order (the input order, which is
// position order in sorted input); value has four decimals; captured is
// "yes" or "no"; search is "exact" or, for tags that the greedy search
// chose (asked for, or after the exact search passed its node limit),
// "greedy"; "." stands for an unknown or empty value.
// Returns false with a message naming the file on io.err when it cannot be
// written or the result names a SNP or column the input does not have.
bool Write_blocks_table(const std::string& prefix, const RunResult& result,
                        const TableInput& input, StageObserver& observer);

// Writes PREFIX.snps.tsv: snp, chrom, pos, allele1, allele2, maf, status,
// block, tag, best_tag, r2_pairwise, r2_haplotype, captured, one row per
// input record in input order. status is "kept",
// "maf" for a SNP the minor-allele filter dropped, or the reader's reason;
// maf has four decimals ("." for a skipped record); block is the number of
// the block holding a kept SNP ("." otherwise); tag is "yes" or "no" for a
// kept SNP, "." otherwise; the capture cells are those given ("." for a
// record not kept, or when none are given). Returns false as
// Write_blocks_table does.
bool Write_snps_table(const std::string& prefix, const RunResult& result,
                      const TableInput& input, StageObserver& observer);

}  // namespace qm
