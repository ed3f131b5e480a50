// The files a run leaves: the filtered index file (".fil"), the filtered
// estimated haplotype file (".pro") and the result report ("_result.qmk").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/allele_matrix.h"
#include "run/block_list.h"
#include "run/console.h"

namespace qm {

// The kept input SNP numbers, each followed by a blank, on one line without a
// line end. Returns false when the file could not be written.
bool Write_filtered_index(const std::string& name, const KeptSnps& kept, uint32_t keptCount,
                          Console& io);

// Rows 0..m-1 of the working matrix, columns 1..n as digits without
// separators, one row a line, then "//" without a line end.
bool Write_filtered_haplotypes(const std::string& name, const RowMatrix& working, uint32_t m,
                               uint32_t n, Console& io);

// The tag positions of all blocks, from head along next, each block's in order.
std::vector<uint32_t> Gather_tags(const BlockList& list);

// What the report states besides the blocks.
struct ReportFacts {
  std::string inputName;        // input file name as given
  int32_t dataType = 0;         // 1 genotype file, 2 haplotype file
  uint32_t haplotypeCount = 0;  // m
  uint32_t inputSnpCount = 0;   // SNP count before the filter
  uint32_t keptCount = 0;       // SNPs kept by the filter
  float minorThreshold = 0;     // minor-allele threshold
  int32_t missingCount = 0;     // missing-allele count of the read matrix
  float commonThreshold = 0;    // common-haplotype threshold
  int32_t blockDefinition = 0;  // block-definition code
  int32_t gabrielOrder = 0;     // Gabriel order, 0 when not asked
  int32_t criterion = 0;        // htSNP criterion code
  int32_t search = 0;           // search code
  int32_t windowWidth = -1;     // window width, -1 when never set
  float alpha = 0;              // Alpha after its adjustments
  float tagThreshold = 0;       // tag threshold after its adjustments
  long seconds = 0;             // block-stage time in whole seconds
};

// The result report: settings, the totals and one line per block, numbered
// from the block that starts the sequence. Returns false when the file could
// not be written.
bool Write_report(const std::string& name, const ReportFacts& facts, const BlockList& list,
                  const KeptSnps& kept, Console& io);

}  // namespace qm
