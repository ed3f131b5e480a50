#include "run/long_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

#include "io/sample_input.h"
#include "run/nearest_option.h"
#include "run/option_values.h"
#include "run/output_prefix.h"
#include "run/population_options.h"
#include "engine/whole_phasing_bound.h"

namespace qm {

namespace {

constexpr const char* kVersion = "quillmark 2.0.0";

// A float check: the value lies between low and high, each end open or
// closed as given; the text tells the range in the usual bracket notation.
CLI::Validator Float_range(double low, bool lowOpen, double high, bool highOpen) {
  std::ostringstream range;
  range << (lowOpen ? "(" : "[") << low << ", " << high << (highOpen ? ")" : "]");
  const NumberBounds bounds{low, lowOpen, high, highOpen};
  const std::string text = range.str();
  return CLI::Validator(
      [=](std::string& input) -> std::string {
        const std::string fault = Number_fault(input, bounds);
        return fault.empty() ? fault : fault + "; the range is " + text;
      },
      "in " + text);
}

// A whole-number check: the value is written in decimal digits and lies
// from low to high. It hands the number on in plain digits, since the
// conversion that follows would read a leading 0 as octal. The text tells
// the range; only its low end when the high one is a type's limit.
CLI::Validator Whole_range(uint64_t low, uint64_t high) {
  std::string text;
  if (high < INT32_MAX) {
    text = std::to_string(low) + " to " + std::to_string(high);
  } else if (low != 0) {
    text = "at least " + std::to_string(low);
  }
  return CLI::Validator(
      [=](std::string& input) -> std::string {
        return Whole_number_fault(input, low, high, input);
      },
      text);
}

// The words of --blocks and --tags: the options take them, the log and the
// picture write them.
const std::vector<std::pair<std::string, BlockDefinition>> kDefinitionWords = {
    {"gabriel", BlockDefinition::kGabriel},
    {"four-gamete", BlockDefinition::kFourGamete},
    {"mean-dprime", BlockDefinition::kMeanDprime},
    {"coverage", BlockDefinition::kCoverage},
    {"plink", BlockDefinition::kPlink}};
const std::vector<std::pair<std::string, TagCriterion>> kCriterionWords = {
    {"coverage", TagCriterion::kCoverage},
    {"diversity", TagCriterion::kDiversity},
    {"r2", TagCriterion::kRSquare},
    {"pairwise", TagCriterion::kPairwise},
    {"capture", TagCriterion::kCapture},
    {"none", TagCriterion::kNone}};

template <typename Choice>
const char* Word_of(const std::vector<std::pair<std::string, Choice>>& words, Choice choice) {
  for (const auto& [word, value] : words) {
    if (value == choice) return word.c_str();
  }
  return "?";
}

// A short option of the prompting face: "-" and an upper-case letter.
bool Is_short_option(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' && arg[1] >= 'A' && arg[1] <= 'Z';
}

// An option whose value is one word of a list, stored as its enum value once
// the arguments are parsed; help shows the words and the default.
template <typename Choice>
struct ChoiceOption {
  std::string word;                              // the word given, or the default
  std::vector<std::pair<std::string, Choice>> choices;  // the words and their values
  void add(CLI::App& app, const std::string& name, const std::string& description) {
    std::vector<std::string> words;
    for (const auto& choice : choices) words.push_back(choice.first);
    std::string list, braces;
    for (const std::string& each : words) {
      list += (list.empty() ? "" : ", ") + each;
      braces += (braces.empty() ? "{" : ",") + each;
    }
    const CLI::Validator member(
        [words, list](std::string& input) -> std::string {
          if (std::find(words.begin(), words.end(), input) != words.end()) return std::string();
          return "'" + input + "' is not one of " + list;
        },
        braces + "}");
    app.add_option(name, word, description)->check(member)->type_name("WORD");
  }
  void apply(Choice& target) const {
    for (const auto& choice : choices) {
      if (choice.first == word) target = choice.second;
    }
  }
};

// Every argument that begins with "--" names an option of app (with its
// value after '=' or not), and an option that reads a value is not followed
// by another option; a lone "--" ends the options. Returns false after a
// message on err naming the first unknown option and, when one is close, the
// option it most likely meant, or the option left without its value.
bool Known_options_only(const std::vector<std::string>& args, const CLI::App& app,
                        std::ostream& err) {
  std::vector<std::string> names;
  std::vector<bool> takesValue;  // per name: the option reads a value
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      names.push_back("--" + name);
      takesValue.push_back(option->get_items_expected_min() > 0);
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return true;
    if (arg.rfind("--", 0) != 0) continue;
    const std::string name = arg.substr(0, arg.find('='));
    const auto known = std::find(names.begin(), names.end(), name);
    if (known != names.end()) {
      // The parser would take the next option as the value.
      const bool valueNext = name == arg && takesValue[known - names.begin()];
      if (valueNext && i + 1 < args.size() && args[i + 1].rfind("--", 0) == 0) {
        err << "quillmark: " << name << " needs a value, not the option " << args[i + 1]
            << " (see --help)" << std::endl;
        return false;
      }
      continue;
    }
    err << "quillmark: unknown option " << name;
    const std::string nearest = Nearest_option(name, names);
    if (!nearest.empty()) err << "; did you mean " << nearest << "?";
    err << " (see --help)" << std::endl;
    return false;
  }
  return true;
}

// The message of a parse error in plain words where the parser's own would
// show its internals: an option given without its value, and words that are
// neither an option nor the value of one.
std::string Plain_parse_error(const CLI::ParseError& error, const CLI::App& app) {
  const std::string text = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
      text.rfind("--", 0) == 0 && text.find(" required ") != std::string::npos &&
      text.size() >= 8 && text.compare(text.size() - 8, 8, " missing") == 0) {
    return text.substr(0, text.find(':')) + " needs a value";
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    std::string words;
    for (const std::string& word : app.remaining()) words += (words.empty() ? "" : " ") + word;
    return words + (app.remaining().size() == 1 ? " was" : " were") +
           " not expected: not an option nor the value of one";
  }
  return text;
}

}  // namespace

const char* Definition_word(BlockDefinition definition) {
  return Word_of(kDefinitionWords, definition);
}

const char* Criterion_word(TagCriterion criterion) { return Word_of(kCriterionWords, criterion); }

bool Asks_for_help(const std::vector<std::string>& args) {
  return args.size() == 1 && args[0] == "-h";
}

bool Uses_long_options(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) == 0) return true;
  }
  return false;
}

namespace {

// What the parser holds apart from the options until they are checked: the
// file or prefix given to each input option, and the words of the choices.
// Its members are bound to the parser, so it stays where it is made.
struct OptionWords {
  std::string vcf, bfile, ped, hap, geno;  // the value of each input option; empty = not given
  // --blocks
  ChoiceOption<BlockDefinition> blocks{"gabriel", kDefinitionWords};
  // --tags
  ChoiceOption<TagCriterion> tags{"capture", kCriterionWords};
  // --search
  ChoiceOption<TagSearch> search{"exact", {{"exact", TagSearch::kExact},
                                           {"greedy", TagSearch::kGreedy}}};
  // --phase
  ChoiceOption<PhaseOrder> phase{"blocks-first", {{"blocks-first", PhaseOrder::kBlocksFirst},
                                                  {"whole-first", PhaseOrder::kWholeFirst}}};
  // --missing
  ChoiceOption<MissingMethod> missing{"window", {{"window", MissingMethod::kWindow},
                                                 {"em", MissingMethod::kEm}}};
  // --phase-method
  ChoiceOption<PhaseMethod> phaseMethod{"hmm", {{"ligate", PhaseMethod::kLigate},
                                                  {"whole", PhaseMethod::kWhole},
                                                  {"hmm", PhaseMethod::kHmm}}};
  // --plot-measure
  ChoiceOption<PlotMeasure> plotMeasure{"dprime", {{"dprime", PlotMeasure::kDprime},
                                                   {"r2", PlotMeasure::kR2}}};
};

// The input options and --out.
void Add_input_options(CLI::App& app, OptionWords& words, LongOptions& parsed) {
  app.add_option("--vcf", words.vcf, "input: VCF or BCF file, plain or bgzipped")->type_name("FILE");
  app.add_option("--bfile", words.bfile, "input: PLINK binary fileset PREFIX.bed/.bim/.fam")
      ->type_name("PREFIX");
  app.add_option("--ped", words.ped, "input: PLINK text fileset PREFIX.ped/.map")->type_name("PREFIX");
  app.add_option("--hap", words.hap, "input: haplotype data file, plain or gzipped")->type_name("FILE");
  app.add_option("--geno", words.geno, "input: genotype data file, plain or gzipped")
      ->type_name("FILE");
  app.add_option("--out", parsed.outPrefix, "prefix of the output files (folder made when missing)")
      ->type_name("PREFIX");
}

// The options of the blocks, the tags, their thresholds and the fill-in.
void Add_stage_options(CLI::App& app, OptionWords& words, LongOptions& parsed) {
  words.blocks.add(app, "--blocks",
             "block definition (plink: the rule of PLINK 1.9's --blocks, candidates taken "
             "longest first)");
  words.tags.add(app, "--tags",
           "tag SNP criterion; pairwise: the greedy pairwise tagger over the whole region "
           "(--search does not apply); capture: every SNP reaches --tag-threshold with a tag "
           "or a tag haplotype of its block");
  words.search.add(app, "--search", "tag search: exact branch and bound, or greedy");
  app.add_option("--search-limit", parsed.searchLimit,
                 "nodes an exact tag search may visit (under --tags capture a node of a long "
                 "block counts as several, by its work); past them the greedy search tags the "
                 "block, marked greedy in PREFIX.blocks.tsv (0: no limit)")
      ->transform(Whole_range(0, UINT64_MAX))
      ->type_name("N");
  app.add_option("--tag-threshold", parsed.tagThreshold,
                 "share or score the tags of a block must reach")
      ->check(Float_range(0.0f, true, 1.0f, false));
  app.add_option("--maf", parsed.maf, "SNPs with minor-allele frequency at or below are dropped")
      ->check(Float_range(0.0f, false, 0.5f, false));
  app.add_option("--common", parsed.common, "frequency above which a haplotype is common")
      ->check(Float_range(0.0f, false, 1.0f, true));
  app.add_option("--alpha", parsed.alpha,
                 "share of common haplotypes a coverage block must hold")
      ->check(Float_range(0.0f, true, 1.0f, false));
  app.add_option("--mean-dprime", parsed.meanDprime, "mean |D'| a mean-dprime block must reach")
      ->check(Float_range(0.0f, true, 1.0f, false));
  words.phase.add(app, "--phase", "genotypes: partition into blocks before phasing, or phase first");
  words.missing.add(app, "--missing", "missing alleles of haplotypes: window fill-in or EM");
  app.add_option("--window", parsed.window, "SNPs on each side for the window fill-in")
      ->transform(Whole_range(1, INT32_MAX));
  app.add_option("--max-missing", parsed.maxMissing,
                 "haplotypes (samples, of genotypes) missing at more than this share of the SNPs are left out")
      ->check(Float_range(0.0f, false, 1.0f, false));
}

// The selection of chromosome, region and samples, the block limits and
// the whole-sample phasing.
void Add_selection_options(CLI::App& app, OptionWords& words, LongOptions& parsed) {
  app.add_option("--chr", parsed.chromosome, "keep this chromosome only")->type_name("NAME");
  app.add_option("--region", parsed.region, "keep CHR, CHR:FROM-TO or CHR:FROM-")
      ->type_name("CHR:FROM-TO");
  app.add_option("--samples", parsed.samplesFile, "keep the samples listed, one a line")
      ->type_name("FILE");
  app.add_option("--max-block-kb", parsed.maxBlockKb, "longest block in kb, last position minus first (0: no limit)")
      ->transform(Whole_range(0, UINT32_MAX));
  app.add_option("--max-block-snps", parsed.maxBlockSnps, "most SNPs in a block (0: no limit)")
      ->transform(Whole_range(0, UINT32_MAX));
  words.phaseMethod.add(app, "--phase-method",
                  "whole-sample phasing of genotypes: short segments joined level by level, "
                  "one pass over all SNPs (whole: at most " +
                      std::to_string(kWholePhasingMaxSnps) + " SNPs and " +
                      std::to_string(kWholePhasingMaxGenotypes) +
                      " genotypes, samples x SNPs), or, the default, the ligation's phase made "
                      "again by haplotype copying (hmm: each sample a mosaic of the others' "
                      "haplotypes, Ne 20000, 1 cM per Mb unless --map gives the map)");
  app.add_option("--map", parsed.mapFile,
                 "genetic map for --phase-method hmm: lines CHR ID CM BP (PLINK .map with "
                 "centimorgans) or BP CHR CM (a header line 'pos chr cM' allowed); "
                 "without it 1 cM per Mb")
      ->type_name("FILE");
}

// The optional outputs, the progress and the threads.
void Add_output_options(CLI::App& app, OptionWords& words, LongOptions& parsed) {
  app.add_flag("--plot", parsed.plot, "write the LD picture PREFIX.ld.svg");
  words.plotMeasure.add(app, "--plot-measure", "measure drawn in the LD picture");
  app.add_option("--plot-max-kb", parsed.plotMaxKb,
                 "widest SNP pair drawn in the picture and the LD table, in kb (0: no limit)")
      ->transform(Whole_range(0, UINT32_MAX));
  app.add_flag("--ld-table", parsed.ldTable, "write the pairwise LD table PREFIX.ld.tsv.gz");
  app.add_flag("--html", parsed.html,
               "write the LD viewer PREFIX.html, one page a browser opens from the file system");
  app.add_flag("--write-phased", parsed.writePhased, "write the haplotypes PREFIX.phased.vcf.gz");
  app.add_flag("--quiet", parsed.quiet, "no progress on standard error");
  app.add_option("--threads", parsed.threads,
                 "threads reading a .bed, filling missing alleles, phasing (and sharing the "
                 "samples of the haplotype copying) and searching tags side by side, the same "
                 "results with any number (0: every processor the run may use)")
      ->transform(Whole_range(0, 1024));
}

// The panel lists, PLINK's rule, the capture and the populations.
void Add_panel_options(CLI::App& app, OptionWords& words, LongOptions& parsed) {
  app.add_option("--include-tags", parsed.includeTags,
                 "SNPs (one name a line) that are tags of the blocks holding them")
      ->type_name("FILE");
  app.add_option("--exclude-tags", parsed.excludeTags,
                 "SNPs (one name a line) never chosen as tags")
      ->type_name("FILE");
  app.add_option("--evaluate", parsed.evaluatePanel,
                 "no search: score the panel of SNPs listed (one name a line) in every block")
      ->type_name("FILE");
  app.add_option("--blocks-from", parsed.blocksFrom,
                 "take the blocks from a PREFIX.blocks.tsv or a PLINK .blocks.det")
      ->type_name("FILE");

  app.add_flag("--forget-phase", parsed.forgetPhase,
               "--blocks plink: read phased input as unphased genotypes, as PLINK reads it");
  app.add_flag("--plink-files", parsed.plinkFiles,
               "write PLINK's PREFIX.blocks and PREFIX.blocks.det (always with --blocks plink)");
  app.add_option("--capture-r2", parsed.captureR2,
                 "r-square with a tag or tag haplotype at which a SNP counts as captured")
      ->check(Float_range(0.0f, true, 1.0f, false));
  app.add_option("--capture-kb", parsed.captureKb,
                 "widest SNP-tag pair for capture and --tags pairwise, in kb (in SNPs when "
                 "positions are unknown; 0: the whole chromosome)")
      ->transform(Whole_range(0, UINT32_MAX));

  app.add_option("--populations", parsed.populationsFile,
                 "sample identifier and population label a line: every block's tags reach the "
                 "threshold in each population on its own haplotypes; unlisted samples are left "
                 "out")
      ->type_name("FILE");
  app.add_option("--blocks-in", parsed.blocksIn,
                 "with --populations: cut the blocks on all samples together (pooled: the most "
                 "haplotypes for the LD estimates, and the tags still serve each population) or "
                 "on the population named")
      ->type_name("POP");
}

// The input given and the choices, checked together once the parser has
// read them into parsed. Returns nothing when they may run; kUsageError
// after a message on err otherwise.
std::optional<int> Check_parsed_options(const CLI::App& app, const OptionWords& words,
                                        LongOptions& parsed, std::ostream& err) {
  const std::vector<std::pair<InputFormat, const std::string*>> inputs = {
      {InputFormat::kVcf, &words.vcf},           {InputFormat::kPlinkBinary, &words.bfile},
      {InputFormat::kPlinkText, &words.ped},     {InputFormat::kHaplotypeText, &words.hap},
      {InputFormat::kGenotypeText, &words.geno}};
  const char* inputNames[] = {"", "--vcf", "--bfile", "--ped", "--hap", "--geno"};
  uint32_t given = 0;
  for (const auto& [format, name] : inputs) {
    if (app.get_option(inputNames[static_cast<int>(format)])->count() == 0) continue;
    ++given;
    parsed.format = format;
    parsed.input = *name;
  }
  words.blocks.apply(parsed.blocks);
  words.tags.apply(parsed.tags);
  words.search.apply(parsed.search);
  words.phase.apply(parsed.phase);
  words.missing.apply(parsed.missing);
  words.phaseMethod.apply(parsed.phaseMethod);
  words.plotMeasure.apply(parsed.plotMeasure);
  if (given != 1) {
    err << "quillmark: " << (given == 0 ? "no input" : "more than one input")
        << ": give exactly one of --vcf, --bfile, --ped, --hap, --geno (see --help)" << std::endl;
    return kUsageError;
  }
  if (parsed.input.empty()) {
    err << "quillmark: " << inputNames[static_cast<int>(parsed.format)] << " names no file"
        << std::endl;
    return kUsageError;
  }
  if (parsed.outPrefix.empty()) {
    err << "quillmark: --out PREFIX is required (see --help)" << std::endl;
    return kUsageError;
  }
  if (const std::string problem = Output_prefix_problem(parsed.outPrefix); !problem.empty()) {
    err << "quillmark: " << problem << std::endl;
    return kUsageError;
  }
  if (parsed.tags == TagCriterion::kNone &&
      (!parsed.evaluatePanel.empty() || !parsed.includeTags.empty() ||
       !parsed.excludeTags.empty() || parsed.blocks == BlockDefinition::kCoverage)) {
    err << "quillmark: --tags none chooses no tags: it can not be combined with --evaluate, "
           "--include-tags, --exclude-tags or --blocks coverage (whose blocks are found by "
           "their tags)"
        << std::endl;
    return kUsageError;
  }
  if (!parsed.evaluatePanel.empty() &&
      (!parsed.includeTags.empty() || !parsed.excludeTags.empty())) {
    err << "quillmark: --evaluate scores a panel as it is and can not be combined with "
           "--include-tags or --exclude-tags"
        << std::endl;
    return kUsageError;
  }
  const bool selects = !parsed.chromosome.empty() || !parsed.region.empty() ||
                       !parsed.samplesFile.empty();
  if (selects && (parsed.format == InputFormat::kHaplotypeText ||
                  parsed.format == InputFormat::kGenotypeText)) {
    err << "quillmark: --chr, --region and --samples need --vcf, --bfile or --ped" << std::endl;
    return kUsageError;
  }
  if (const std::string problem = Population_option_problem(parsed); !problem.empty()) {
    err << "quillmark: " << problem << std::endl;
    return kUsageError;
  }
  if (!parsed.region.empty()) {
    Region region;
    std::ostringstream why;
    if (!Parse_region(parsed.region, region, why)) {
      err << "quillmark: --region: " << why.str();
      return kUsageError;
    }
  }
  if (!parsed.mapFile.empty() && parsed.phaseMethod != PhaseMethod::kHmm) {
    err << "quillmark: --map is read by --phase-method hmm only" << std::endl;
    return kUsageError;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> Parse_long_options(const std::vector<std::string>& args, LongOptions& options,
                                      std::ostream& out, std::ostream& err) {
  for (const std::string& arg : args) {
    if (Is_short_option(arg)) {
      err << "quillmark: the short option " << arg
          << " of the prompting interface can not be mixed with long options (see --help)"
          << std::endl;
      return kUsageError;
    }
  }

  LongOptions parsed;
  CLI::App app("Cuts SNP data into haplotype blocks and picks haplotype-tagging SNPs.",
               "quillmark");
  app.set_version_flag("--version", kVersion);
  app.option_defaults()->always_capture_default();

  OptionWords words;
  Add_input_options(app, words, parsed);
  Add_stage_options(app, words, parsed);
  Add_selection_options(app, words, parsed);
  Add_output_options(app, words, parsed);
  Add_panel_options(app, words, parsed);

  if (!Known_options_only(args, app, err)) return kUsageError;

  // CLI11 reads argv without the program name's slot being used.
  std::vector<const char*> argv{"quillmark"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << kVersion << std::endl;
    return 0;
  } catch (const CLI::ParseError& error) {
    err << "quillmark: " << Plain_parse_error(error, app) << " (see --help)" << std::endl;
    return kUsageError;
  }

  if (const std::optional<int> refused = Check_parsed_options(app, words, parsed, err)) {
    return refused;
  }
  options = std::move(parsed);
  return std::nullopt;
}

}  // namespace qm
