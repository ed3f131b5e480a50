// Panels for several populations at once in the long-option face
// (--populations): which input samples the run keeps and in which
// population each row lies, every population's view of the kept SNPs, and
// the joint tags of every block, which reach the threshold in each
// population on its own haplotypes.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/stage_observer.h"
#include "io/maf_filter.h"
#include "io/population_file.h"
#include "io/result_tables.h"
#include "model/allele_matrix.h"
#include "model/kept_snps.h"
#include "model/run_result.h"
#include "model/snp_record.h"
#include "engine/long_input.h"
#include "engine/analysis_settings.h"
#include "engine/panel.h"
#include "engine/stages.h"
#include "tags/population_scores.h"

namespace qm {

// Reads o.populationsFile (Read_population_file) and checks that --blocks-in
// names pooled or one of its populations. Returns false after a message on
// err naming the file.
bool Read_population_list(const EngineSettings& o, PopulationList& list, std::ostream& err);

// Keeps of the input only the samples the list names (their rows, their
// identifiers and phase flags). Returns false after a message naming the
// file (and line) on err when the selection fails (Select_population_samples)
// or the input does not hold two rows a sample; log lines go to notes (the
// samples left out, the listed samples the input lacks, a population left
// with no sample).
bool Keep_population_samples(const PopulationList& list, LongInput& input,
                             std::vector<std::string>& notes, std::vector<std::string>& warnings,
                             std::ostream& err);

// The population (index into list.names) of every row of rows kept by the
// screen: rowSample[i] is the kept sample of row i, sampleIds the kept
// samples' identifiers. -1 for a row of a sample the list lacks.
std::vector<int32_t> Row_populations(const PopulationList& list,
                                     const std::vector<uint32_t>& rowSample,
                                     const std::vector<std::string>& sampleIds, uint32_t rowCount);

// Per population, per input column: how many of its rows hold each code,
// unphased heterozygotes counted half to each allele (the called alleles,
// as the pooled filter counts them).
using PopulationCounts = std::vector<std::vector<std::array<uint32_t, 4>>>;
PopulationCounts Population_called_counts(const AlleleMatrix& rows,
                                          const std::vector<int32_t>& rowPopulation,
                                          size_t populationCount, uint32_t threadCount);

// Adds to kept (ascending) every input SNP common in some population (as
// Passes_maf judges it on that population's called alleles), so that a
// SNP common in one population but rare over all samples is tagged for it.
void Keep_common_anywhere(const PopulationCounts& counts, const MafRule& maf,
                          const SnpRecords& snps, KeptSnps& kept);

// Every population with rows: its rows of matrix over the run columns
// common in it (minor-allele frequency of its called alleles, counts[p] of
// the input SNP keptInputs[c - 1], passing maf as Passes_maf judges it; the
// matrix's own codes when counts is empty), with the capture bit planes
// when withPlanes.
std::vector<PopulationView> Make_population_views(const AlleleMatrix& matrix,
                                                  const std::vector<int32_t>& rowPopulation,
                                                  const std::vector<std::string>& names,
                                                  const SnpRecords& keptNamed,
                                                  const PopulationCounts& counts,
                                                  const std::vector<uint32_t>& keptInputs,
                                                  const MafRule& maf, bool withPlanes,
                                                  uint32_t threadCount);

// The kept SNPs of a view, for a partition on its rows alone.
KeptSnps View_kept(const PopulationView& view, const KeptSnps& kept);

// What the joint panel reached in every block and population.
struct PopulationPanel {
  JointRule rule;                            // the criterion and threshold the values are judged by
  std::vector<std::vector<float>> values;    // values[b][p]: block b's value in population p
  std::vector<std::vector<uint8_t>> reached; // reached[b][p]: 1 when that value reaches the threshold
  std::vector<std::vector<uint32_t>> snps;   // snps[b][p]: SNPs of block b common in p
  std::vector<std::vector<uint32_t>> tags;   // tags[b][p]: tags of block b common in p
  uint32_t limited = 0;                      // blocks whose exact search the node limit stopped
  uint32_t unreached = 0;                    // blocks that fall short in some population
};

// Tags every block of result jointly (Joint_search with the choice's
// forced and barred columns; under --evaluate the panel's SNPs of each
// block), sets each block's tags, its value (the lowest over the
// populations), its greedy mark and the marks (captured: reached in every
// population), the tag total, and says in notes which blocks fall short.
// Under capture a population's final value is the share of the block's
// SNPs common there that the tags capture, a tag of another block within
// --capture-kb counting, as a run on that population alone scores it.
PopulationPanel Apply_population_panel(const std::vector<PopulationView>& views,
                                       const PartitionParams& params, const PanelChoice& choice,
                                       uint32_t captureKb, RunResult& result,
                                       std::vector<BlockMark>& marks,
                                       std::vector<std::string>& notes);

// The result seen from one population: its blocks that hold a SNP common
// there, in view columns, with their tags common there.
RunResult View_result(const PopulationView& view, const RunResult& result);

}  // namespace qm

namespace qm {

// Cuts the blocks on the rows of one population (index into names) over
// the run columns common there, then tags those blocks (as run-column
// ranges; the columns between them become one-SNP blocks) on all rows, as
// Tag_given_blocks does. Returns the partition's status; kNoPartition
// after a message on io.err when the population has no rows.
Status Partition_in_population(AlleleMatrix& matrix, const RowWeights& weights,
                               const std::vector<int32_t>& rowPopulation,
                               const std::vector<std::string>& names, uint32_t population,
                               const SnpRecords& keptNamed,
                               const PopulationCounts& counts, const MafRule& maf,
                               const PartitionParams& params, const KeptSnps& kept,
                               StageObserver& observer, RunResult& result);

}  // namespace qm
