// The stages of a run as plain functions, called in a row by both interfaces:
// read, fill missing alleles, filter, partition and tag, write. Each takes
// the data of the stage before and the small parameter set it needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "blocks/block_params.h"
#include "base/status.h"
#include "blocks/given_blocks.h"
#include "impute/fill_params.h"
#include "model/allele_matrix.h"
#include "model/kept_snps.h"
#include "model/run_result.h"
#include "model/snp_record.h"
#include "model/weights.h"
#include "base/stage_observer.h"
#include "engine/partition_progress.h"
#include "engine/stage_settings.h"
#include "tags/tag_params.h"

namespace qm {

// What the reading stage hands on.
struct InputData {
  AlleleMatrix matrix;        // haplotype rows, or unphased genotype pairs in genotype mode
  SnpRecords snps;            // one record per column, as far as the input names them
  int32_t missingCount = 0;   // missing or unknown-phase cells counted by the haplotype reader
};

// How the reading stage reads the input.
struct ReadParams {
  std::string inputName;       // the input file
  bool genotypeFile = false;   // a genotype file (otherwise a haplotype file)
  bool genotypeRows = false;   // keep unphased genotype pairs (blocks first, each phased later)
  std::string frequencyFile;   // where the whole-sample inference writes its frequencies
  std::string assignmentFile;  // where it writes the chosen assignments
};

// Everything the partition and tag stage needs.
struct PartitionParams {
  BlockParams blocks;        // the block definition and its thresholds
  TagParams tags;            // the criterion, the search and their thresholds
  uint32_t threadCount = 1;  // threads phasing genotype-mode blocks side by side; 1: this thread only
  PartitionObserver observe; // told before each stretch is tagged; empty: nobody
};

// The stage parameters of the settings.
ReadParams Read_params(const StageSettings& settings);
FillParams Fill_params(const StageSettings& settings);
PartitionParams Partition_params(const StageSettings& settings, bool missingLeft);

// Checks that files whose names begin with stem (a folder and the start of
// a file name) can be created in its folder; otherwise prints on io.err a
// line naming the folder and the reason and returns false.
bool Check_result_folder(const std::string& stem, StageObserver& observer);

// Reads the input by the route its parameters call for: a haplotype file; a
// genotype file as unphased rows; or a genotype file phased by the
// whole-sample inference (which writes its files) and handed on in memory.
// Returns false, after a message, when nothing can be analysed.
bool Read_input(const ReadParams& params, StageObserver& observer, InputData& input);

// Fills the missing alleles of read into working (a copy of read) by the
// method of params. Returns false, after a message naming the input, when the
// chosen method failed; filled tells whether the alleles were filled.
bool Fill_missing(const AlleleMatrix& read, AlleleMatrix& working, const FillParams& params,
                  const std::string& inputName, bool& filled, StageObserver& observer);

// Partitions the working matrix (kept SNPs only) into blocks and picks their
// tags. In genotype mode each block's columns are phased in place once fixed.
// The result names each block by working columns and input SNP numbers
// (kept), with its tags, the tag total and the stage's time. Returns kOk;
// kNoPartition when the coverage definition found no partition of the
// SNPs; kOutOfMemory when a two-SNP estimate of genotype mode ran out of
// memory. The failures come without a message: each face words its own.
Status Partition_and_tag(AlleleMatrix& matrix, const RowWeights& weights,
                         const PartitionParams& params, const KeptSnps& kept,
                         StageObserver& observer, RunResult& result);

// As Partition_and_tag, over the given blocks (ascending, disjoint working
// column ranges) instead of a block definition's partition; columns outside
// them become one-SNP blocks.
Status Tag_given_blocks(AlleleMatrix& matrix, const RowWeights& weights,
                        const PartitionParams& params, const KeptSnps& kept,
                        std::span<const ColumnRange> given, StageObserver& observer,
                        RunResult& result);

}  // namespace qm
