// The run's step for --blocks plink: the blocks are found by PLINK's rule on
// the kept SNPs as read (genotypes unphased, haplotypes as they are), then
// tagged one by one as given blocks are.
#pragma once

#include <cstdint>
#include <span>

#include "engine/stages.h"

namespace qm {

// Finds the blocks and tags them into result. maxKb is the longest
// candidate in kilobases (0: no limit). Returns the status of the tagging;
// kNoPartition, after a message on io.err, when a kept SNP has no position
// (the rule measures spans in bases). founderRows (one flag a row, empty:
// every row) names the rows the rule counts; the tagging reads them all.
Status Partition_plink_and_tag(AlleleMatrix& matrix, const RowWeights& weights,
                               const PartitionParams& params, const KeptSnps& kept,
                               bool genotypeRows, uint32_t maxKb, StageObserver& observer,
                               RunResult& result,
                               std::span<const uint8_t> founderRows = {});

}  // namespace qm
