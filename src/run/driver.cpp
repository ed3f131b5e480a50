#include "run/driver.h"

#include <string>
#include <utility>
#include <vector>

#include "impute/window_fill.h"
#include "io/minor_filter.h"
#include "model/kept_snps.h"
#include "model/run_result.h"
#include "model/weights.h"
#include "run/options.h"
#include "run/prompts.h"
#include "run/status_exit.h"
#include "base/random.h"
#include "base/stage_observer.h"
#include "run/report.h"
#include "run/settings.h"
#include "engine/generators.h"
#include "run/output_name.h"
#include "engine/stages.h"
#include "run/stage_codes.h"
#include "run/tag_evaluation.h"

namespace qm {

namespace {

// The prompting face's run. Returns kOk for a complete run, kNoSnpKept when
// no SNP passed the filter, and the failure's status otherwise; every
// message is told on io by then.
Status Prompting_run(int argc, char** argv, Console& io) {
  // A run starts from the initial state of the generators, so that runs made
  // one after another in one process give the same results.
  Reset_generators();
  RunSettings s;
  const std::vector<std::string> args(argv, argv + argc);
  // What the stages tell goes to the console as it always did.
  ConsoleObserver stages(io);

  io.out << "Note: please refer Quillmark_V2.pdf first before you run this program !" << std::endl;
  io.out << "All the parameters can be set in the command line !" << std::endl;
  if (!Check_option_values(args, io)) return Failed_status(StatusCode::kUsage);
  Read_command_line(args, s, io);
  if (s.hasResultDir && !Check_result_folder(Output_name(s, ""), stages)) return Failed_status(StatusCode::kBadInput);

  // Read.
  if (!Ask_reading_settings(s, io)) return Failed_status(StatusCode::kBadInput);
  InputData input;
  if (!Read_input(Read_params(Stage_settings_of(s)), stages, input)) return Failed_status(StatusCode::kBadInput);
  const uint32_t inputSnpCount = input.matrix.snpCount();
  const RowWeights weights(input.matrix.haplotypeCount(), 1.0f);

  // Fill missing alleles: the fill-in reads the matrix as read and writes a
  // copy; without missing alleles the matrix read is the working matrix.
  AlleleMatrix working;
  bool filled = false;
  if (input.missingCount != 0) {
    working = input.matrix;
    if (!Ask_fill_settings(s, io)) return Failed_status(StatusCode::kBadInput);
    if (!Fill_missing(input.matrix, working, Fill_params(Stage_settings_of(s)), s.inputName, filled, stages)) {
      return Failed_status(StatusCode::kBadInput);
    }
    input.matrix = AlleleMatrix();
  } else {
    working = std::move(input.matrix);
  }
  const bool missingLeft = input.missingCount != 0 && !filled;

  // Filter.
  if (!Ask_filter_settings(s, io)) return Failed_status(StatusCode::kBadInput);
  KeptSnps kept;
  ConsoleObserver filterObserver(io);
  Filter_MINOR(working, weights, s.minorThreshold, input.snps, kept, filterObserver);
  if (kept.count() == 0) {
    io.out << "no SNP has more MINOR frequency than MINOR_THRED!" << std::endl;
    return Failed_status(StatusCode::kNoSnpKept);
  }
  const std::string indexName = Output_name(s, ".fil");
  io.out << "filtered index file:" << indexName << std::endl;
  Write_filtered_index(indexName, kept.inputNumbers, io);
  working.keepColumnsInPlace(kept.inputNumbers);  // no second matrix beside it

  // Partition and tag.
  if (!Ask_partition_settings(s, io)) return Failed_status(StatusCode::kBadInput);
  RunResult result;
  const Status status =
      Partition_and_tag(working, weights, Partition_params(Stage_settings_of(s), missingLeft), kept, stages, result);
  if (status.code == StatusCode::kOutOfMemory) {
    io.err << "the pairwise LD of the genotypes could not be estimated: the run ends" << std::endl;
    return Failed_status(StatusCode::kOutOfMemory);
  }
  result.inputSnpCount = inputSnpCount;
  result.missingCount = input.missingCount;

  // Write.
  io.out << "\n";
  const std::string haplotypeName = Output_name(s, ".pro");
  io.out << "filtered estimated haplotype file:" << haplotypeName << std::endl;
  Write_filtered_haplotypes(haplotypeName, working, io);
  if (status.code == StatusCode::kNoPartition) return status;

  io.out << "htSNP number=" << result.tagTotal << std::endl;
  io.out << "Block number=" << result.blocks.size() << std::endl;
  io.out << "the time is: " << result.seconds << std::endl;
  io.out << "CLK_TCK=" << 1000 << std::endl;
  const float evaluation = Evaluate_tags(working, weights, Gather_tags(result), io);
  io.out << "result=" << evaluation << std::endl;
  const std::string reportName = Output_name(s, "_result.qmk");
  io.out << "result file:" << reportName.substr(0, reportName.size() - 11) << std::endl;
  if (!Write_report(reportName, Report_facts(s), result, io)) {
    return Failed_status(StatusCode::kWriteFailed);
  }
  return Ok_status();
}

}  // namespace

int Run_quillmark(int argc, char** argv, Console& io) {
  return Prompting_result_code(Prompting_run(argc, argv, io).code);
}

}  // namespace qm
