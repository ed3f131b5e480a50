#include "engine/stages.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/observed_streams.h"
#include "base/output_file.h"
#include "blocks/block_definitions.h"
#include "blocks/given_blocks.h"
#include "impute/window_fill.h"
#include "infer/block_estimation.h"
#include "infer/block_phasing_pool.h"
#include "infer/em_completion.h"
#include "infer/inference_run.h"
#include "infer/two_locus.h"
#include "io/genotype_file.h"
#include "io/haplotype_file.h"
#include "model/chromosome_runs.h"
#include "model/distinct_haplotypes.h"
#include "model/row_cells.h"
#include "engine/block_tagging.h"
#include "tags/cover_search.h"
#include "tags/measure_search.h"

namespace qm {

namespace {

// True for a criterion whose tags are searched block by block.
bool Searched_by_block(TagCriterion criterion) {
  return criterion == TagCriterion::kCoverage || criterion == TagCriterion::kDiversity ||
         criterion == TagCriterion::kRSquare;
}

// True when the blocks' tag searches run side by side once the partition has
// fixed every block: on several threads, for a search that does not decide
// the blocks (every definition but coverage), under a criterion searched
// block by block.
bool Tags_side_by_side(const PartitionParams& params, bool coverageDecides) {
  return params.threadCount > 1 && !coverageDecides && Searched_by_block(params.tags.criterion);
}

// The evaluator of a partition whose tags are searched afterwards: the block
// is noted, without tags.
std::unique_ptr<BlockRecord> Block_without_tags(uint32_t first, uint32_t last) {
  return std::make_unique<BlockRecord>(first, last);
}

// Process clock in ticks of 1/1000 second.
long Clock_ms() {
  return static_cast<long>(static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC);
}

// The tag selection of one stretch, by the run's criterion. Under the
// coverage definition the stretch's common haplotypes must cover Alpha;
// otherwise the tags cover the haplotypes up to the tag threshold.
StretchEvaluator Make_evaluator(const AlleleMatrix& matrix, const RowWeights& weights,
                                const PartitionParams& params, StageObserver& observer) {
  const TagParams tags = params.tags;
  // SNP capture tags the blocks in one pass once they are all known
  // (Apply_panel): the partition only cuts them.
  if (!Searched_by_block(tags.criterion)) {
    return [](uint32_t first, uint32_t last) { return std::make_unique<BlockRecord>(first, last); };
  }
  const float blockThreshold =
      params.blocks.definition == BlockDefinition::kCoverage ? params.blocks.alpha : params.tags.tagThreshold;
  if (tags.criterion == TagCriterion::kCoverage) {
    // The coverage definition evaluates every stretch of the sequence: a
    // row-major copy finds their patterns a packed word at a time. Its rows
    // are never phased in place, so the copy stays true.
    std::shared_ptr<const RowCells> cells;
    if (params.blocks.definition == BlockDefinition::kCoverage && !params.blocks.genotypeMode) {
      cells = std::make_shared<const RowCells>(matrix);
    }
    return [&matrix, &weights, &observer, tags, blockThreshold, cells](uint32_t first, uint32_t last) {
      return Tag_cover(first, last, blockThreshold, tags, matrix, weights, observer, cells.get());
    };
  }
  return [&matrix, &weights, &observer, tags](uint32_t first, uint32_t last) {
    return Tag_measure(first, last, tags, matrix, weights, observer);
  };
}

// Searches the tags of every block of list side by side, as the evaluator of
// params would have one by one.
void Tag_list_side_by_side(BlockList& list, const AlleleMatrix& matrix, const RowWeights& weights,
                           const PartitionParams& params, StageObserver& observer) {
  const BlockSearch search = [&](uint32_t first, uint32_t last, StageObserver& searchObserver,
                                 SearchTally* tally) {
    PartitionParams local = params;
    local.tags.tally = tally;
    return Make_evaluator(matrix, weights, local, searchObserver)(first, last);
  };
  Tag_blocks_side_by_side(list, search, params.threadCount, observer, params.tags.tally);
}

// Under the coverage definition, on several threads and a criterion searched
// stretch by stretch, the evaluator of many stretches at once: their
// searches side by side, each as Make_evaluator's evaluator makes it, each
// told to the observer where the partition takes it, as Observed tells it
// before a search one by one. Null otherwise, and
// when the partition regroups rows (it then tests each stretch itself
// between the searches).
std::shared_ptr<const BatchEvaluator> Make_batch_evaluator(const AlleleMatrix& matrix,
                                                           const RowWeights& weights,
                                                           const PartitionParams& params,
                                                           StageObserver& observer) {
  const TagCriterion criterion = params.tags.criterion;
  const bool regroups = params.blocks.regroupMissing && !params.blocks.evaluatorDecides;
  if (params.threadCount <= 1 || params.blocks.definition != BlockDefinition::kCoverage || regroups ||
      !Searched_by_block(criterion)) {
    return nullptr;
  }
  const TagParams tags = params.tags;
  const float blockThreshold = params.blocks.alpha;
  std::shared_ptr<const RowCells> cells;
  if (criterion == TagCriterion::kCoverage && !params.blocks.genotypeMode) cells = std::make_shared<const RowCells>(matrix);
  const BlockSearch search = [&matrix, &weights, tags, blockThreshold, cells](
                                 uint32_t first, uint32_t last, StageObserver& observer, SearchTally* tally) {
    TagParams local = tags;
    local.tally = tags.tally != nullptr ? tally : nullptr;
    if (local.criterion == TagCriterion::kCoverage) {
      return Tag_cover(first, last, blockThreshold, local, matrix, weights, observer, cells.get());
    }
    return Tag_measure(first, last, local, matrix, weights, observer);
  };
  const PartitionObserver observe = params.observe;
  const uint32_t columnCount = matrix.snpCount();
  const unsigned threads = params.threadCount;
  SearchTally* const tally = params.tags.tally;
  return std::make_shared<const BatchEvaluator>(
      [search, observe, columnCount, threads, tally, &observer](
          std::span<const std::pair<uint32_t, uint32_t>> stretches) {
        auto held = std::make_shared<std::vector<HeldSearch>>(
            Search_side_by_side(stretches, search, threads));
        StretchBatch batch;
        batch.records.resize(held->size());
        for (size_t k = 0; k < held->size(); ++k) batch.records[k] = std::move((*held)[k].record);
        // The observer hears of a stretch where the partition takes it, as
        // it would before its search one by one.
        std::vector<uint32_t> lasts;
        for (const auto& stretch : stretches) lasts.push_back(stretch.second);
        batch.replay = [held, lasts, observe, columnCount, tally, &observer](size_t k) {
          if (observe) observe(PartitionStep{0, lasts[k], columnCount, true});
          Pass_on((*held)[k], observer, tally);
        };
        return batch;
      });
}

// The evaluator that tells the observer where the stage is before each
// stretch is tagged. Every definition but coverage tags each block once, in
// SNP order, so the calls count the blocks; the coverage definition tests
// many candidate stretches (candidates), named by the SNP they end at.
StretchEvaluator Observed(StretchEvaluator evaluate, const PartitionObserver& observer,
                          bool candidates, uint32_t columnCount) {
  if (!observer) return evaluate;
  auto blocks = std::make_shared<uint32_t>(0);
  return [evaluate = std::move(evaluate), observe = observer, blocks, candidates,
          columnCount](uint32_t first, uint32_t last) {
    if (!candidates) *blocks += 1;
    observe(PartitionStep{*blocks, last, columnCount, candidates});
    return evaluate(first, last);
  };
}

// The genotype-mode calls. A two-locus estimate that fails (the engine ran
// out of memory) sets engineFailed; the run then ends once the block method
// returns, and the failed pair counts as |D'| = 0 meanwhile.
// With a pool, each block's engine work starts once the block is fixed and
// the partition holds a few fixed blocks before finishing the oldest, so that
// the workers have blocks to phase.
GenotypeSeam Make_genotype_seam(StageObserver& observer, bool& engineFailed, BlockPhasingPool* pool) {
  GenotypeSeam seam;
  seam.countDGeno = [&observer, &engineFailed](const AlleleMatrix& working, const RowWeights& weights,
                                         uint32_t a, uint32_t b) {
    float d = 0.0f;
    if (!Is_ok(Count_D_geno(working, weights, a, b, observer, d))) {
      engineFailed = true;
      return 0.0f;
    }
    return d;
  };
  if (pool == nullptr) {
    seam.estimateInBlock = [&observer](uint32_t first, uint32_t last, AlleleMatrix& working) {
      return hap_estimate_in_block(first, last, working, observer);
    };
    return seam;
  }
  seam.estimateInBlock = [&observer, pool](uint32_t first, uint32_t last, AlleleMatrix& working) {
    BlockPhasing phasing = pool->take(first, last);
    return Finish_block(phasing, first, last, working, observer);
  };
  seam.ahead.start = [pool](uint32_t first, uint32_t last) { pool->start(first, last); };
  // Blocks fixed ahead of the one being finished, 32 per phasing thread:
  // most blocks are of one to three SNPs (2,234 of the 2,494 of a simulated
  // 500 x 5,000) and phase in microseconds, so a worker needs a few dozen
  // queued to stay busy while the calling thread finishes blocks, and a
  // block waiting ahead holds only its candidates' classes (BlockPhasing),
  // not the engine's store. One thread alone keeps 128 ahead: a block of
  // many SNPs then has small ones to phase beside it to the end, instead
  // of adding its sums alone once the few queued are done.
  seam.ahead.depth = pool->threadCount() == 1 ? 128 : 32 * pool->threadCount();
  // Rather than wait for a worker, the partition scans on and fixes more
  // blocks, which this thread then phases meanwhile.
  seam.ahead.busy = [pool](uint32_t first, uint32_t last) { return pool->running(first, last); };
  seam.ahead.most = 2 * seam.ahead.depth;
  return seam;
}

// The blocks of a list in SNP order, named by working columns and input SNPs,
// with what their tags reach under the criterion.
RunResult Result_of(const BlockList& list, const KeptSnps& kept, const AlleleMatrix& matrix,
                    const RowWeights& weights, const TagParams& tags, StageObserver& observer) {
  RunResult result;
  result.blocks.resize(list.blockCount);
  size_t index = list.blockCount;
  for (const BlockRecord* record = list.head.get(); record != nullptr && index > 0;
       record = record->next.get()) {
    BlockResult& block = result.blocks[--index];
    block.firstColumn = record->firstColumn;
    block.lastColumn = record->lastColumn;
    block.firstSnp = kept.input(record->firstColumn);
    block.lastSnp = kept.input(record->lastColumn);
    for (const int32_t position : record->tagPositions) {
      block.tagColumns.push_back(static_cast<uint32_t>(position));
    }
    block.greedy = record->tagsGreedy;
    if (tags.criterion == TagCriterion::kCoverage) {
      // The coverage search leaves the share its tags reach in the record.
      block.reached = record->coverShareKnown
                          ? record->coverShare
                          : Cover_share(matrix, weights, block.firstColumn, block.lastColumn,
                                        block.tagColumns);
    } else if (Searched_by_block(tags.criterion)) {
      block.reached = Measure_score(matrix, weights, tags.criterion, block.firstColumn,
                                    block.lastColumn, block.tagColumns, observer);
    }
  }
  result.tagTotal = list.tagTotal;
  result.kept = kept.inputNumbers;
  result.snps = kept.records;
  return result;
}

// The end of a partition made since `before` (partitioned: one was found):
// the blocks tagged side by side when their tags waited for the cut, then
// the run's result of the list and the stage's time. Returns kOk;
// kOutOfMemory when a block's phasing ran out (engineFailed), else
// kNoPartition when no partition was found.
Status Finish_partition(bool partitioned, bool sideBySide, bool engineFailed, long before,
                        BlockList& list, AlleleMatrix& matrix, const RowWeights& weights,
                        const PartitionParams& params, const KeptSnps& kept,
                        StageObserver& observer, RunResult& result) {
  if (partitioned && sideBySide) Tag_list_side_by_side(list, matrix, weights, params, observer);
  const long after = Clock_ms();
  result = Result_of(list, kept, matrix, weights, params.tags, observer);
  result.haplotypeCount = matrix.haplotypeCount();
  result.seconds = (after - before) / 1000;
  if (engineFailed) return Failed_status(StatusCode::kOutOfMemory);
  return partitioned ? Ok_status() : Failed_status(StatusCode::kNoPartition);
}

}  // namespace

ReadParams Read_params(const StageSettings& settings) {
  ReadParams params;
  params.inputName = settings.inputName;
  params.genotypeFile = settings.genotypeFile;
  params.genotypeRows = params.genotypeFile &&
                        (settings.blocks == BlockDefinition::kMeanDprime ||
                         settings.blocks == BlockDefinition::kGabriel ||
                         settings.blocks == BlockDefinition::kPlink) &&
                        settings.order == PhaseOrder::kBlocksFirst;
  params.frequencyFile = settings.outputStem + ".hap";
  params.assignmentFile = settings.outputStem + ".ind";
  return params;
}

FillParams Fill_params(const StageSettings& settings) {
  FillParams params;
  params.method = settings.missing;
  params.windowWidth = settings.windowWidth;
  params.completionFile = settings.outputStem + ".ind";
  return params;
}

PartitionParams Partition_params(const StageSettings& settings, bool missingLeft) {
  PartitionParams params;
  // PLINK's rule is not an entry of the definitions' table: it cuts its
  // blocks itself (src/engine/plink_partition.h) and tags them as given.
  params.blocks.definition =
      settings.blocks == BlockDefinition::kPlink ? BlockDefinition::kGabriel : settings.blocks;
  params.blocks.alpha = settings.alpha;
  params.blocks.commonThreshold = settings.commonThreshold;
  params.blocks.meanLdThreshold = settings.meanLdThreshold;
  params.blocks.evaluatorDecides = settings.tags == TagCriterion::kCoverage;
  params.blocks.regroupMissing = missingLeft;
  params.blocks.genotypeMode = Read_params(settings).genotypeRows;
  params.tags.criterion = settings.tags;
  params.tags.search = settings.search;
  params.tags.tagThreshold = settings.tagThreshold;
  params.tags.commonThreshold = settings.commonThreshold;
  params.tags.coverageDefinition = settings.blocks == BlockDefinition::kCoverage;
  return params;
}

bool Check_result_folder(const std::string& stem, StageObserver& observer) {
  ObservedStreams io(observer);
  namespace fs = std::filesystem;
  // The result files are the folder text followed by the input's base name,
  // so the folder they land in is the parent of that path.
  fs::path folder = fs::path(stem).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  std::string reason;
  // The folder must exist: the prompting face never made one, while the
  // long face's --out makes its folder (Prepare_output_folder,
  // src/run/output_prefix.cpp). Both probe it the same way.
  if (!fs::exists(folder, ec)) {
    reason = "it does not exist";
  } else if (!fs::is_directory(folder, ec)) {
    reason = "it is not a folder";
  } else {
    // Made exclusively under an unpredictable name: never through a link.
    const int error = Probe_folder(folder.string());
    if (error == 0) return true;
    reason = std::strerror(error);
  }
  io.err << "the result folder " << folder.string() << " cannot be used: " << reason
         << "; the run ends before reading the input" << std::endl;
  return false;
}

bool Read_input(const ReadParams& params, StageObserver& observer, InputData& input) {
  ObservedStreams io(observer);
  if (!params.genotypeFile) {
    if (!ReadHaplotypeFile(params.inputName, input.matrix, input.snps, observer)) return false;
    input.missingCount = static_cast<int32_t>(Count_missing(input.matrix));
    return true;
  }
  if (params.genotypeRows) {
    GenotypeData data;
    if (!ReadGenotypeFile(params.inputName, data, observer)) return false;
    input.matrix = std::move(data.alleles);
    input.snps = std::move(data.snps);
    // Missing genotypes stay in place; each block's phasing completes them.
    input.missingCount = 0;
    return true;
  }
  io.out << "\nHaplotype inference:\n";
  const int failed = Infer_haplotypes(params.inputName, params.frequencyFile,
                                      params.assignmentFile, observer, input.matrix, input.snps);
  io.out << "\nHaplotype inference is over.\n/******************************/\n\n" << std::flush;
  if (failed != 0) {
    io.err << "haplotype inference of " << params.inputName << " failed: nothing to analyse"
           << std::endl;
    return false;
  }
  // The chosen haplotypes are described as the assignment file would be read.
  const uint64_t missing = Count_missing(input.matrix);
  Print_haplotype_summary(input.matrix, missing, observer);
  input.missingCount = static_cast<int32_t>(missing);
  return true;
}

bool Fill_missing(const AlleleMatrix& read, AlleleMatrix& working, const FillParams& params,
                  const std::string& inputName, bool& filled, StageObserver& observer) {
  ObservedStreams io(observer);
  filled = false;
  if (params.method == MissingMethod::kWindow) {
    if (!Fill_window(read, working, params.windowWidth, observer, params.threadCount)) {
      io.err << "the missing alleles of " << inputName << " could not be filled: the run ends"
             << std::endl;
      return false;
    }
    filled = true;
  } else if (params.method == MissingMethod::kEm) {
    if (!Handle_missing2(read, working, params.completionFile, observer)) {
      io.err << "the missing alleles of " << inputName
             << " could not be completed: the run ends" << std::endl;
      return false;
    }
    filled = true;
  }
  return true;
}

Status Partition_and_tag(AlleleMatrix& matrix, const RowWeights& weights,
                         const PartitionParams& params, const KeptSnps& kept,
                         StageObserver& observer, RunResult& result) {
  const BlockDefinitionEntry* definition = Find_block_definition(params.blocks.definition);
  bool engineFailed = false;
  const bool sideBySide = Tags_side_by_side(params, params.blocks.definition == BlockDefinition::kCoverage);
  const std::shared_ptr<const BatchEvaluator> batch =
      Make_batch_evaluator(matrix, weights, params, observer);
  // With the batch the partition never calls the evaluator one by one.
  const StretchEvaluator evaluate =
      Observed(sideBySide || batch ? StretchEvaluator(Block_without_tags)
                                   : Make_evaluator(matrix, weights, params, observer),
               params.observe, params.blocks.definition == BlockDefinition::kCoverage, matrix.snpCount());
  std::unique_ptr<BlockPhasingPool> pool;
  // One thread too phases through the pool: it takes the blocks fixed ahead
  // a few at a time, side by side (BlockPhasingPool::Phase_stream).
  if (params.blocks.genotypeMode) {
    pool = std::make_unique<BlockPhasingPool>(matrix, params.threadCount);
  }
  const GenotypeSeam genotype = Make_genotype_seam(observer, engineFailed, pool.get());
  // Positions of the working columns for the block span limit in kb; the
  // limit is not applied in kb when any kept SNP has no position.
  std::vector<int64_t> positions;
  if (params.blocks.maxSpanKb != 0) {
    bool known = !kept.records.empty();
    for (const SnpRecord& record : kept.records) known = known && record.position > 0;
    if (known) {
      for (const SnpRecord& record : kept.records) positions.push_back(record.position);
    }
  }
  // No block reaches from one chromosome into the next.
  const std::vector<uint32_t> chromosomeRuns = Chromosome_run_numbers(kept.records);
  BlockParams blockParams = params.blocks;
  if (batch) blockParams.threadCount = params.threadCount;
  BlockList list;
  const long before = Clock_ms();
  const bool partitioned = definition != nullptr &&
                           definition->partition(
                               BlockInput{matrix, weights, blockParams, evaluate, genotype, observer, positions,
                                          chromosomeRuns, batch.get()},
                               list);
  return Finish_partition(partitioned, sideBySide, engineFailed, before, list, matrix, weights,
                          params, kept, observer, result);
}

Status Tag_given_blocks(AlleleMatrix& matrix, const RowWeights& weights,
                        const PartitionParams& params, const KeptSnps& kept,
                        std::span<const ColumnRange> given, StageObserver& observer,
                        RunResult& result) {
  bool engineFailed = false;
  // Given blocks are tagged once each, in order, whatever the definition.
  const bool sideBySide = Tags_side_by_side(params, false);
  const StretchEvaluator evaluate =
      Observed(sideBySide ? StretchEvaluator(Block_without_tags) : Make_evaluator(matrix, weights, params, observer),
               params.observe, false, matrix.snpCount());
  const GenotypeSeam genotype = Make_genotype_seam(observer, engineFailed, nullptr);
  BlockList list;
  const long before = Clock_ms();
  const bool partitioned = Partition_given(matrix, weights, params.blocks.genotypeMode, evaluate,
                                           genotype, given, observer, list);
  return Finish_partition(partitioned, sideBySide, engineFailed, before, list, matrix, weights,
                          params, kept, observer, result);
}

}  // namespace qm
