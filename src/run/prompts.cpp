#include "run/prompts.h"

#include <climits>
#include <optional>
#include <sstream>
#include <string>

#include "base/numbers.h"

namespace qm {

namespace {

// Prompts answer with one whitespace-delimited word. A word that is not a
// number, or a code outside its range, brings the same prompt again; the end
// of the input ends the run. A prompt that shows a default takes it on an
// empty line.
class Prompter {
 public:
  explicit Prompter(Console& io) : io_(io) {}

  std::optional<std::string> word(const std::string& prompt) {
    io_.out << prompt << std::flush;
    std::string answer;
    if (!(io_.in >> answer)) return Ended();
    Skip_blank_rest_of_line(io_.in);
    return answer;
  }

  // As word, but an empty line gives an empty answer.
  std::optional<std::string> word_or_empty(const std::string& prompt) {
    io_.out << prompt << std::flush;
    for (int c = io_.in.peek();; c = io_.in.peek()) {
      if (c == std::char_traits<char>::eof()) return Ended();
      if (c == '\n') {
        io_.in.get();
        return std::string();
      }
      if (c != ' ' && c != '\t' && c != '\r') break;
      io_.in.get();
    }
    std::string answer;
    if (!(io_.in >> answer)) return Ended();
    Skip_blank_rest_of_line(io_.in);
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

  // As integer, an empty line taking fallback.
  bool integer_or(const std::string& prompt, int32_t& target, int32_t fallback) {
    for (;;) {
      const std::optional<std::string> answer = word_or_empty(prompt);
      if (!answer) return false;
      int32_t value = 0;
      if (answer->empty()) {
        target = fallback;
        return true;
      }
      if (Whole_integer(*answer, value)) {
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

  // As number, an empty line taking fallback.
  std::optional<double> number_or(const std::string& prompt, double fallback) {
    for (;;) {
      const std::optional<std::string> answer = word_or_empty(prompt);
      if (!answer) return std::nullopt;
      if (answer->empty()) return fallback;
      double value = 0;
      if (Whole_float(*answer, value)) return value;
    }
  }

 private:
  std::nullopt_t Ended() {
    io_.err << "\nno answer at the prompt: the input has ended" << std::endl;
    return std::nullopt;
  }

  Console& io_;
};

const char kNamePrompt[] = "Please input the file name of data:";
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

// The defaults the prompts show.
constexpr int32_t kDefaultMissingMethod = 1;
constexpr int32_t kDefaultWindow = 10;
constexpr double kDefaultCommon = 0.05;
constexpr double kDefaultMeanLd = 0.8;
constexpr double kDefaultAlpha = 0.8;
constexpr double kDefaultTag = 0.8;
constexpr double kDefaultTagRsquare = 0.9;

// Single-precision value of x + delta, the addition made in double precision.
float Adjusted(double x, double delta) { return static_cast<float>(x + delta); }

std::string Float_text(float value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

}  // namespace

bool Ask_reading_settings(RunSettings& s, Console& io) {
  Prompter ask(io);
  if (s.inputName.empty()) {
    const auto name = ask.word(kNamePrompt);
    if (!name) return false;
    s.inputName = *name;
  }
  io.out << "Input file is " << s.inputName << std::endl;
  if (s.dataType == 0 && !ask.integer(kDataTypePrompt, s.dataType, 1, 2)) return false;
  if (s.blockDefinition == 0 && !ask.integer(kBlockPrompt, s.blockDefinition, 1, 4)) return false;
  if (s.dataType == 1 && (s.blockDefinition == 2 || s.blockDefinition == 3) &&
      s.gabrielOrder == 0) {
    if (!ask.integer(kGabrielPrompt, s.gabrielOrder)) return false;
  }
  return true;
}

bool Ask_fill_settings(RunSettings& s, Console& io) {
  Prompter ask(io);
  if (s.missingMethod == 0 &&
      !ask.integer_or(kMissingPrompt, s.missingMethod, kDefaultMissingMethod)) {
    return false;
  }
  if (s.missingMethod == 1 && s.windowWidth == -1 &&
      !ask.integer_or(kWindowPrompt, s.windowWidth, kDefaultWindow)) {
    return false;
  }
  return true;
}

bool Ask_filter_settings(RunSettings& s, Console& io) {
  if (s.minorThreshold >= 0) return true;
  const auto answer = Prompter(io).number(kMinorPrompt);
  if (!answer) return false;
  s.minorThreshold = static_cast<float>(*answer);
  return true;
}

bool Ask_partition_settings(RunSettings& s, Console& io) {
  Prompter ask(io);
  if (s.search == 0 && !ask.integer(kSearchPrompt, s.search)) return false;
  if (s.blockDefinition == 0 && !ask.integer(kBlockPrompt, s.blockDefinition, 1, 4)) return false;
  if (s.criterion == 0 && !ask.integer(kCriterionPrompt, s.criterion, 1, 3)) return false;

  const int32_t definition = s.blockDefinition;
  const int32_t criterion = s.criterion;
  if (definition == 1 && s.commonThreshold < 0) {
    const auto answer = ask.number_or(kCommonPrompt, kDefaultCommon);
    if (!answer) return false;
    s.commonThreshold = Adjusted(*answer, 1e-15);
  }
  if (definition == 2) {
    if (s.alpha < 0) {
      const auto answer = ask.number_or(kMeanLdPrompt, kDefaultMeanLd);
      if (!answer) return false;
      s.alpha = static_cast<float>(*answer);
      s.meanLdThreshold = Adjusted(s.alpha, -1e-15);
    } else if (!s.meanLdGiven) {
      // -A without -L: the user's Alpha is the mean-LD threshold.
      s.meanLdThreshold = Adjusted(s.alpha, -1e-15);
    } else {
      // -A and -L: the partition keeps -L, and Alpha reports it.
      s.alpha = s.meanLdAsGiven;
    }
  }
  if (definition == 1 && s.alpha < 0) {
    const auto answer = ask.number_or(
        std::string(kAlphaPrompt) + (criterion == 3 ? "(default 0.80): " : "(default 0.8): "),
        kDefaultAlpha);
    if (!answer) return false;
    s.alpha = static_cast<float>(*answer);
  }
  if (s.tagThreshold < 0) {
    std::string prompt = kTagPrompt;
    double fallback = kDefaultTag;
    if (definition == 1 && criterion == 1) {
      prompt += Float_text(s.alpha) + "> (default " + Float_text(s.alpha) + "): ";
      fallback = s.alpha;
    } else if (criterion == 3) {
      prompt += "1> (default 0.90): ";
      fallback = kDefaultTagRsquare;
    } else if (definition == 1) {
      prompt += "1> (default 0.80): ";
    } else {
      prompt += "1> (default 0.8): ";
    }
    const auto answer = ask.number_or(prompt, fallback);
    if (!answer) return false;
    s.tagThreshold = static_cast<float>(*answer);
  }
  // The reductions by 1e-15 let a share or score equal to the threshold pass
  // after rounding; they change only values very close to 0.
  if (definition == 1 || criterion == 3) s.alpha = Adjusted(s.alpha, -1e-15);
  s.tagThreshold = Adjusted(s.tagThreshold, -1e-15);
  return true;
}

}  // namespace qm
