// The files a run leaves: the filtered index file (".fil"), the filtered
// estimated haplotype file (".pro") and the result report ("_result.qmk").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/allele_matrix.h"
#include "model/run_result.h"
#include "base/console.h"
#include "run/settings.h"

namespace qm {

// The kept input SNP numbers (kept[j - 1] for working column j), each
// followed by a blank, on one line without a line end. Returns false when the
// file could not be written.
bool Write_filtered_index(const std::string& name, const std::vector<uint32_t>& kept,
                          Console& io);

// The rows of the working matrix as digits without separators, one row a
// line, then "//" without a line end.
bool Write_filtered_haplotypes(const std::string& name, const AlleleMatrix& working, Console& io);

// The tag columns of all blocks, the last block's first, each block's in
// search order.
std::vector<uint32_t> Gather_tags(const RunResult& result);

// The settings the report states.
struct ReportFacts {
  std::string inputName;        // input file name as given
  int32_t dataType = 0;         // 1 genotype file, 2 haplotype file
  float minorThreshold = 0;     // minor-allele threshold
  float commonThreshold = 0;    // common-haplotype threshold
  int32_t blockDefinition = 0;  // block-definition code
  int32_t gabrielOrder = 0;     // Gabriel order, 0 when not asked
  int32_t criterion = 0;        // htSNP criterion code
  int32_t search = 0;           // search code
  int32_t windowWidth = -1;     // window width, -1 when never set
  float alpha = 0;              // Alpha after its adjustments (the mean-|D'| threshold of definition 2)
  float tagThreshold = 0;       // tag threshold after its adjustments
};

// The settings the report states, as the run used them.
ReportFacts Report_facts(const RunSettings& s);

// The result report: settings, the counts and totals of the result and one
// line per block, numbered from the block that starts the sequence, with
// input SNP numbers. Returns false when the file could not be written.
bool Write_report(const std::string& name, const ReportFacts& facts, const RunResult& result,
                  Console& io);

}  // namespace qm
