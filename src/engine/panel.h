// Panel design in the long-option face: SNPs that must be tags, SNPs that
// never are, a panel scored as it is, and blocks taken from a table. This
// file reads the lists and the block tables, turns them into working
// columns, and re-tags or scores the blocks of a run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/given_blocks.h"
#include "io/result_tables.h"
#include "model/allele_matrix.h"
#include "model/run_result.h"
#include "model/snp_record.h"
#include "model/weights.h"
#include "engine/stages.h"

namespace qm {

// Reads a list of SNP names, one a line: blanks around a name are dropped,
// empty lines and lines starting with '#' are passed over, a name listed
// twice counts once. Returns false with a message naming the file on err
// when it cannot be read.
bool Read_snp_list(const std::string& fileName, std::vector<std::string>& names,
                   std::ostream& err);

// The working columns (ascending) of the listed names among the kept SNPs
// (named as the tables name them), and the names that are not kept.
struct ListedColumns {
  std::vector<uint32_t> columns;
  std::vector<std::string> absent;
};
ListedColumns Listed_columns(const std::vector<std::string>& names, const SnpRecords& keptNamed);

// Blocks read from a table, as working-column ranges, and what the log
// should say about them (SNPs of the table the data lack, blocks skipped).
struct GivenBlocks {
  std::vector<ColumnRange> ranges;  // ascending, disjoint
  std::vector<std::string> notes;   // lines for the log
  uint32_t read = 0;                // blocks in the table
  uint32_t skipped = 0;             // blocks none of whose SNPs is kept
  std::vector<uint32_t> skippedLines;    // the table lines of those blocks, ascending
  std::vector<std::string> chromosomes;  // the chromosome of every block read, as the table names it
};

// Reads blocks from our own PREFIX.blocks.tsv (columns found by header name)
// or from a PLINK block list (CHR BP1 BP2 KB NSNPS SNPS). A block is placed
// by its positions where the table and the data both have them, otherwise
// by its first and last SNP names; it holds the kept SNPs between. Returns
// false with a message naming the file (and line) on err when the file
// cannot be read, has neither header, holds a malformed line, or gives
// blocks that overlap or run from one chromosome into another once placed.
bool Read_given_blocks(const std::string& fileName, const SnpRecords& keptNamed,
                       GivenBlocks& given, std::ostream& err);

// What the user asked of the panel, as working columns.
struct PanelChoice {
  bool evaluate = false;                 // score the listed panel, no search
  std::vector<uint32_t> forcedColumns;   // --include-tags (ascending)
  std::vector<uint32_t> barredColumns;   // --exclude-tags (ascending)
  std::vector<uint32_t> panelColumns;    // --evaluate (ascending)
  bool active() const {
    return evaluate || !forcedColumns.empty() || !barredColumns.empty();
  }
};

// True when a value reaches the threshold: at or above it, less the few
// rounding units by which a share formed as a quotient may fall below the
// sum the search compared.
bool Reaches(float value, float threshold);

// Re-tags every block of the result under the panel choice (or, when it
// evaluates, gives each block the panel's SNPs in it as tags), sets each
// block's reached value and the tag total, and fills marks (one per block).
// A block whose search cannot reach the threshold without the barred SNPs
// gets the fewest allowed SNPs that reach the best value any allowed set
// reaches; its mark says it is not captured, and a line in notes names it.
// Without an active choice only the marks are filled.
void Apply_panel(const AlleleMatrix& matrix, const RowWeights& weights,
                 const PartitionParams& params, const PanelChoice& choice, RunResult& result,
                 std::vector<BlockMark>& marks, std::vector<std::string>& notes);

}  // namespace qm
