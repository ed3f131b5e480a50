#include "run/driver.h"

#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/block_method.h"
#include "blocks/confidence_blocks.h"
#include "blocks/coverage_blocks.h"
#include "blocks/fgt_blocks.h"
#include "blocks/mean_d_blocks.h"
#include "impute/window_fill.h"
#include "infer/block_estimation.h"
#include "infer/em_completion.h"
#include "infer/em_engine.h"
#include "infer/inference_run.h"
#include "infer/two_locus.h"
#include "io/genotype_file.h"
#include "io/haplotype_file.h"
#include "io/minor_filter.h"
#include "run/allele_matrix.h"
#include "run/block_list.h"
#include "run/numbers.h"
#include "run/options.h"
#include "run/random.h"
#include "run/report.h"
#include "run/settings.h"
#include "run/tag_evaluation.h"
#include "tags/cover_search.h"
#include "tags/measure_search.h"

namespace qm {

namespace {

// Prompts answer with one whitespace-delimited word. A word that is not a
// number, or a code outside its range, brings the same prompt again; the end
// of the input ends the run.
class Prompter {
 public:
  explicit Prompter(Console& io) : io_(io) {}

  std::optional<std::string> word(const std::string& prompt) {
    io_.out << prompt << std::flush;
    std::string answer;
    if (!(io_.in >> answer)) {
      io_.err << "\nno answer at the prompt: the input has ended" << std::endl;
      return std::nullopt;
    }
    return answer;
  }

  // Stores the answer in target; false when the input has ended.
  bool integer(const std::string& prompt, int32_t& target, int32_t low = INT32_MIN,
               int32_t high = INT32_MAX) {
    for (;;) {
      const std::optional<std::string> answer = word(prompt);
      if (!answer) return false;
      int32_t value = 0;
      if (Whole_integer(*answer, value) && value >= low && value <= high) {
        target = value;
        return true;
      }
    }
  }

  std::optional<double> number(const std::string& prompt) {
    for (;;) {
      const std::optional<std::string> answer = word(prompt);
      if (!answer) return std::nullopt;
      double value = 0;
      if (Whole_float(*answer, value)) return value;
    }
  }

 private:
  Console& io_;
};

const char kDataTypePrompt[] =
    "Please input the data type: \n1) genotype data;\n2) haplotype data;\n Type 1 or 2:";
const char kBlockPrompt[] =
    "\nHow to define a block:\n1) the method of Patil et al.(2001);\n2) based on the mean of "
    "pairwise LD;\n3) the method of Gabriel et al.(2002);\n4) Four Gameter Test (Wang et al., "
    "2002)\nType 1 2 3 or 4:";
const char kGabrielPrompt[] =
    "\nFor Gabriel block definition:\n1) first block partitioning;\n2) first haplotype "
    "estimation\nType 1 or 2:";
const char kMissingPrompt[] =
    "\nHow to handle missing data: \n1) randomly fill in according to estimated "
    "probability(default)(Anderson and Novembre, 2003).\n2) apply EM algorithm to estimate fully "
    "phased haplotypes. \nType 1 or 2:";
const char kWindowPrompt[] =
    "Please input window width for missing data estimation. It should be a integer no less than "
    "1 (default 10): ";
const char kMinorPrompt[] = "\nInput the threshold for minor allele frequency : ";
const char kSearchPrompt[] =
    "\nHow to search htSNPs within a block: \n1) Branch and Bound; \n2) greedy.\nType 1 or 2:";
const char kCriterionPrompt[] =
    "\nHow to define htSNP: \n1) Haplotype coverage (Patil et al., 2001); \n2) Haplotype "
    "diversity (Johnson et al., 2001); \n3) Haplotype gama-square (Weale et al., 2003). \nType "
    "1, 2 or 3:";
const char kCommonPrompt[] =
    "Please set the threshold to determine if a haplotype is common.\nIt should be in <0,1> "
    "(default 0.05): ";
const char kMeanLdPrompt[] =
    "Please input threshold for mean of pairwise LD.\nIt should be in <0,1> (default 0.8): ";
const char kAlphaPrompt[] = "Please input the threshold to define block.\nIt should be in <0,1> ";
const char kTagPrompt[] = "Please input the threshold to define tag SNP.\nIt should be in <0,";

// Single-precision value of x + delta, the addition made in double precision.
float Adjusted(double x, double delta) { return static_cast<float>(x + delta); }

// Process clock in ticks of 1/1000 second.
long Clock_ms() {
  return static_cast<long>(static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC);
}

// Everything one run owns.
struct Run {
  RowMatrix read;             // the matrix as read, never filtered
  RowMatrix working;          // filled, then reduced to the kept SNPs
  RowWeights weights;            // 1.0 per haplotype row
  uint32_t m = 0;                // haplotype count
  uint32_t n = 0;                // SNP count (the kept count after the filter)
  uint32_t inputSnpCount = 0;    // SNP count of the input, for the report
  KeptSnps kept;                 // working column -> input SNP number
  uint32_t keptCount = 0;        // SNPs that passed the filter
  int32_t missingDataCode = 0;   // 1 once missing alleles were filled
};

void Write_read_codes(Run& run, const RunSettings& s) {
  runCode(run.read, kBlockDefinitionRow) = s.blockDefinition;
  runCode(run.read, kDataTypeRow) = s.dataType;
  runCode(run.read, kGabrielOrderRow) = s.gabrielOrder;
}

void Write_working_codes(Run& run, const RunSettings& s) {
  runCode(run.working, kMissingDataRow) = run.missingDataCode;
  runCode(run.working, kCriterionRow) = s.criterion;
  runCode(run.working, kSearchRow) = s.search;
  runCode(run.working, 3) = 0;
}

// Reads the input by the route its data type and block definition call for.
// Returns false when nothing can be analysed.
bool Read_input(Run& run, RunSettings& s, Console& io) {
  if (s.dataType == 1) {
    const std::string frequencyName = Output_name(s, ".hap");
    const std::string assignmentName = Output_name(s, ".ind");
    if ((s.blockDefinition == 2 || s.blockDefinition == 3) && s.gabrielOrder == 1) {
      return ReadGenotypeFile(s.inputName, run.read, run.m, run.n, io);
    }
    io.out << "\nHaplotype inference:\n";
    const int failed = Infer_haplotypes(s.inputName, frequencyName, assignmentName, io);
    io.out << "\nHaplotype inference is over.\n/******************************/\n\n" << std::flush;
    if (failed != 0) {
      // An assignment file left by an earlier run must not stand in for this input.
      io.err << "haplotype inference of " << s.inputName << " failed: nothing to analyse"
             << std::endl;
      return false;
    }
    return ReadHaplotypeFile(assignmentName, run.read, run.m, run.n, io);
  }
  return ReadHaplotypeFile(s.inputName, run.read, run.m, run.n, io);
}

// The tag selection of one stretch, by the run's criterion.
StretchEvaluator Make_evaluator(Run& run, const RunSettings& s, float blockThreshold,
                                Console& io) {
  const float tagThreshold = s.tagThreshold;
  if (s.criterion == 1) {
    return [&run, &io, blockThreshold, tagThreshold](uint32_t first, uint32_t last) {
      return Tag_cover(first, last, blockThreshold, tagThreshold, run.read, run.working,
                       run.weights, run.m, io);
    };
  }
  return [&run, &io, tagThreshold](uint32_t first, uint32_t last) {
    return Tag_measure(first, last, tagThreshold, run.read, run.working, run.weights, run.m, io);
  };
}

// The genotype-mode calls. A two-locus estimate that fails (the engine ran
// out of memory) sets engineFailed; the run then ends with result 0 once the
// block method returns, and the failed pair counts as |D'| = 0 meanwhile.
GenotypeSeam Make_genotype_seam(Console& io, bool& engineFailed) {
  GenotypeSeam seam;
  seam.countDGeno = [&io, &engineFailed](const RowMatrix& working, const RowWeights& weights,
                                         uint32_t m, uint32_t a, uint32_t b) {
    const float d = Count_D_geno(working, weights, m, a, b, io);
    if (d < 0.0f) {
      engineFailed = true;
      return 0.0f;
    }
    return d;
  };
  seam.estimateInBlock = [&io](uint32_t first, uint32_t last, const RowMatrix& read,
                               RowMatrix& working, const RowWeights& weights, uint32_t m) {
    return hap_estimate_in_block(first, last, read, working, weights, m, io);
  };
  return seam;
}

std::string Float_text(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

int Run_quillmark(int argc, char** argv, Console& io) {
  // A run starts from the initial state of every process-wide value, so that
  // runs made one after another in one process give the same results.
  Reset_settings();
  Reset_random();
  Reset_next_random();
  engineLoci() = EngineLoci{};
  RunSettings& s = settings();
  const std::vector<std::string> args(argv, argv + argc);
  Prompter ask(io);

  io.out << "Note: please refer Quillmark_V2.pdf first before you run this program !" << std::endl;
  io.out << "All the parameters can be set in the command line !" << std::endl;
  if (!Check_option_values(args, io)) return 0;

  // Settings needed before reading.
  First_pass(args, s, io);
  if (s.inputName.empty()) {
    const auto name = ask.word("Please input the file name of data:");
    if (!name) return 0;
    s.inputName = *name;
  }
  io.out << "Input file is " << s.inputName << std::endl;
  if (s.dataType == 0 && !ask.integer(kDataTypePrompt, s.dataType, 1, 2)) return 0;
  if (s.blockDefinition == 0 && !ask.integer(kBlockPrompt, s.blockDefinition, 1, 4)) return 0;
  if (s.dataType == 1 && (s.blockDefinition == 2 || s.blockDefinition == 3) &&
      s.gabrielOrder == 0) {
    if (!ask.integer(kGabrielPrompt, s.gabrielOrder)) return 0;
  }

  Run run;
  if (!Read_input(run, s, io)) return 0;

  // The working copy, the weights and the run codes.
  Pad_run_code_rows(run.read);
  run.weights.assign(run.m, 1.0f);
  run.working = Make_working_matrix(run.read, run.m);
  for (uint32_t row = 1; row < 4; ++row) run.read.rows[row][0] = 0;
  Write_read_codes(run, s);

  const bool meanLdGiven = Second_pass(args, s);
  Write_read_codes(run, s);
  run.missingDataCode = s.missingMethod;
  Write_working_codes(run, s);

  // Missing alleles.
  const int32_t missingCount = runCode(run.read, kMissingCountRow);
  if (missingCount != 0) {
    if (run.missingDataCode == 0) {
      if (!ask.integer(kMissingPrompt, s.missingMethod)) return 0;
      run.missingDataCode = s.missingMethod;
      Write_working_codes(run, s);
    }
    if (run.missingDataCode == 1) {
      if (s.windowWidth == -1 && !ask.integer(kWindowPrompt, s.windowWidth)) return 0;
      if (!Fill_window(run.read, run.working, run.weights, run.m, run.n, s.windowWidth, io)) {
        io.err << "the missing alleles of " << s.inputName
               << " could not be filled: the run ends" << std::endl;
        return 0;
      }
      run.missingDataCode = 1;
    } else if (run.missingDataCode == 2) {
      if (!Handle_missing2(run.read, run.working, run.weights, run.m, run.n,
                           Output_name(s, ".ind"), io)) {
        io.err << "the missing alleles of " << s.inputName
               << " could not be completed: the run ends" << std::endl;
        return 0;
      }
      run.missingDataCode = 1;
    }
    Write_working_codes(run, s);
  }

  // Minor-allele filter.
  if (s.minorThreshold < 0) {
    const auto answer = ask.number(kMinorPrompt);
    if (!answer) return 0;
    s.minorThreshold = static_cast<float>(*answer);
  }
  Filter_MINOR(run.working, run.weights, run.m, run.n, s.minorThreshold, run.kept, run.keptCount,
               io);
  if (run.keptCount == 0) {
    io.out << "no SNP has more MINOR frequency than MINOR_THRED!" << std::endl;
    return 2;
  }
  const std::string indexName = Output_name(s, ".fil");
  io.out << "filtered index file:" << indexName << std::endl;
  Write_filtered_index(indexName, run.kept, run.keptCount, io);
  run.working = Rebuild_kept_columns(run.working, run.m, run.kept, run.keptCount);
  run.inputSnpCount = run.n;
  run.n = run.keptCount;

  // Choices of the block stage.
  if (s.search == 0 && !ask.integer(kSearchPrompt, s.search)) return 0;
  if (s.blockDefinition == 0 && !ask.integer(kBlockPrompt, s.blockDefinition, 1, 4)) return 0;
  if (s.criterion == 0 && !ask.integer(kCriterionPrompt, s.criterion, 1, 3)) return 0;
  Write_read_codes(run, s);
  Write_working_codes(run, s);
  s.alpha = -1.0f;
  s.tagThreshold = -1.0f;
  Third_scan(args, s);

  // Thresholds of the chosen block definition and criterion.
  const int32_t definition = s.blockDefinition;
  const int32_t criterion = s.criterion;
  if (definition == 1 && s.commonThreshold < 0) {
    const auto answer = ask.number(kCommonPrompt);
    if (!answer) return 0;
    s.commonThreshold = Adjusted(*answer, 1e-15);
  }
  if (definition == 2) {
    if (s.alpha < 0) {
      const auto answer = ask.number(kMeanLdPrompt);
      if (!answer) return 0;
      s.alpha = static_cast<float>(*answer);
      s.meanLdThreshold = Adjusted(s.alpha, -1e-15);
    } else if (!meanLdGiven) {
      // -A without -L: the user's Alpha is the mean-LD threshold.
      s.meanLdThreshold = Adjusted(s.alpha, -1e-15);
    }
  }
  if (definition == 1 && s.alpha < 0) {
    const auto answer =
        ask.number(std::string(kAlphaPrompt) + (criterion == 3 ? "(default 0.80): " : "(default 0.8): "));
    if (!answer) return 0;
    s.alpha = static_cast<float>(*answer);
  }
  if (s.tagThreshold < 0) {
    std::string prompt = kTagPrompt;
    if (definition == 1 && criterion == 1) {
      prompt += Float_text(s.alpha) + "> (default " + Float_text(s.alpha) + "): ";
    } else if (criterion == 3) {
      prompt += "1> (default 0.90): ";
    } else if (definition == 1) {
      prompt += "1> (default 0.80): ";
    } else {
      prompt += "1> (default 0.8): ";
    }
    const auto answer = ask.number(prompt);
    if (!answer) return 0;
    s.tagThreshold = static_cast<float>(*answer);
  }
  // The reductions by 1e-15 let a share or score equal to the threshold pass
  // after rounding; they change only values very close to 0.
  if (definition == 1 || criterion == 3) s.alpha = Adjusted(s.alpha, -1e-15);
  s.tagThreshold = Adjusted(s.tagThreshold, -1e-15);

  // The block stage.
  BlockList list;
  bool partitioned = true;
  bool engineFailed = false;
  const long before = Clock_ms();
  if (definition == 1) {
    const StretchEvaluator evaluate = Make_evaluator(run, s, s.alpha, io);
    partitioned = Partition_coverage(run.read, run.working, run.weights, run.m, run.n, s.alpha,
                                     s.tagThreshold, evaluate, io, list);
  } else {
    const StretchEvaluator evaluate = Make_evaluator(run, s, s.tagThreshold, io);
    const GenotypeSeam genotype = Make_genotype_seam(io, engineFailed);
    if (definition == 2) {
      list = Partition_meanD(run.read, run.working, run.weights, run.m, run.n, s.tagThreshold,
                             evaluate, genotype, io);
    } else if (definition == 3) {
      list = Partition_CL(run.read, run.working, run.weights, run.m, run.n, s.tagThreshold,
                          evaluate, genotype, io);
    } else {
      list = Partition_FGT(run.read, run.working, run.weights, run.m, run.n, s.tagThreshold,
                           evaluate, io);
    }
  }
  const long after = Clock_ms();
  if (engineFailed) {
    io.err << "the pairwise LD of the genotypes could not be estimated: the run ends" << std::endl;
    return 0;
  }
  const long seconds = (after - before) / 1000;

  io.out << "\n";
  const std::string haplotypeName = Output_name(s, ".pro");
  io.out << "filtered estimated haplotype file:" << haplotypeName << std::endl;
  Write_filtered_haplotypes(haplotypeName, run.working, run.m, run.n, io);
  if (!partitioned) return 0;

  // Summary, evaluation and report.
  const std::vector<uint32_t> tags = Gather_tags(list);
  io.out << "htSNP number=" << list.tagTotal << std::endl;
  io.out << "Block number=" << list.blockCount << std::endl;
  io.out << "the time is: " << seconds << std::endl;
  io.out << "CLK_TCK=" << 1000 << std::endl;
  const float result = Evaluate_tags(run.working, run.weights, run.m, run.n, tags, io);
  io.out << "result=" << result << std::endl;
  const std::string reportName = Output_name(s, "_result.qmk");
  io.out << "result file:" << reportName.substr(0, reportName.size() - 11) << std::endl;

  ReportFacts facts;
  facts.inputName = s.inputName;
  facts.dataType = s.dataType;
  facts.haplotypeCount = run.m;
  facts.inputSnpCount = run.inputSnpCount;
  facts.keptCount = run.keptCount;
  facts.minorThreshold = s.minorThreshold;
  facts.missingCount = missingCount;
  facts.commonThreshold = s.commonThreshold;
  facts.blockDefinition = s.blockDefinition;
  facts.gabrielOrder = s.gabrielOrder;
  facts.criterion = s.criterion;
  facts.search = s.search;
  facts.windowWidth = s.windowWidth;
  facts.alpha = s.alpha;
  facts.tagThreshold = s.tagThreshold;
  facts.seconds = seconds;
  if (!Write_report(reportName, facts, list, run.kept, io)) return 0;
  return 1;
}

}  // namespace qm
