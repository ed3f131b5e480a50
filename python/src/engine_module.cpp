// The module quillmark._engine: one analysis of the long face run inside
// the Python process, over a file or over arrays, kept with its result so
// that the tables, the LD matrix, the block haplotypes and the phased
// haplotypes can be had from it and its files written under any prefix.
// The engine runs with the interpreter's lock released; the progress
// callback is called with it taken again.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/null_buffer.h"
#include "base/output_set.h"
#include "base/processors.h"
#include "base/random.h"
#include "engine/analysis.h"
#include "engine/memory_input.h"
#include "engine/panel.h"
#include "engine/population_panel.h"
#include "engine/sample_phasing.h"
#include "impute/window_fill.h"
#include "infer/chromosome_phasing.h"
#include "io/result_tables.h"
#include "model/chromosome_runs.h"
#include "picture/drawn_pairs.h"
#include "picture/ld_plot.h"
#include "run/ld_outputs.h"
#include "run/log_lines.h"
#include "run/long_options.h"
#include "run/long_outputs.h"
#include "run/output_prefix.h"
#include "run/run_log.h"
#include "run/run_stage.h"
#include "run/status_exit.h"
#include "viewer/block_haplotypes.h"

namespace py = pybind11;

namespace qm {

namespace {

// The engine keeps its random streams and its run stage in the process, so
// one analysis runs at a time; the others wait with the interpreter free.
std::mutex& Engine_lock() {
  static std::mutex lock;
  return lock;
}

// A failure of the program, raised in Python as the exception its status
// calls for.
enum class Fault { kValue, kOs, kRuntime };

// Raises the exception of kind with the message; never returns.
[[noreturn]] void Raise(Fault kind, const std::string& message) {
  switch (kind) {
    case Fault::kValue:
      throw py::value_error(message);
    case Fault::kOs:
      // A file that is not there is told as such (FileNotFoundError).
      PyErr_SetString(message.find("No such file or directory") != std::string::npos
                          ? PyExc_FileNotFoundError
                          : PyExc_OSError,
                      message.c_str());
      throw py::error_already_set();
    case Fault::kRuntime:
      break;
  }
  throw std::runtime_error(message);
}

// The message text told on a stream, each line without the program's name
// before it (the exception names the module) and without the trailing
// newline; a fallback when nothing was told.
std::string Message_of(const std::ostringstream& err, const std::string& fallback) {
  std::string text;
  std::istringstream lines(err.str());
  const std::string name = "quillmark: ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name, 0) == 0) line.erase(0, name.size());
    if (line.empty()) continue;
    text += (text.empty() ? "" : "\n") + line;
  }
  return text.empty() ? fallback : text;
}

// One line the analysis told the log, a warning or not.
struct LogEntry {
  bool warning = false;  // told as a warning ("warning: " in the log)
  std::string text;      // the line
};

// What the analysis tells: log lines and warnings kept for the log, steps
// and their progress handed to the Python callback (at most a few times a
// second), the stages' messages gathered for the exception.
class PythonObserver : public AnalysisObserver {
 public:
  PythonObserver(py::object callback, std::ostream& err)
      : callback_(std::move(callback)), err_(err) {}
  void step(const std::string& text) override {
    Current_run_stage().step = text;
    call(text);
  }
  void update(const std::function<std::string()>& text) override {
    if (callback_.is_none() ||
        std::chrono::steady_clock::now() - last_ < std::chrono::milliseconds(250)) {
      return;
    }
    call(text());
  }
  void pause() override {}
  void line(const std::string& text) override { lines.push_back({false, text}); }
  void warn(const std::string& text) override { lines.push_back({true, text}); }
  std::ostream& errors() override { return err_; }

  // Raises the callback's exception, when it raised one (the lock held).
  void raise_callback_failure() {
    if (!failed_) return;
    PyErr_Restore(type_.release().ptr(), value_.release().ptr(), trace_.release().ptr());
    throw py::error_already_set();
  }

  std::vector<LogEntry> lines;  // the log lines and warnings, in order

 private:
  void call(const std::string& text) {
    if (callback_.is_none() || failed_) return;
    last_ = std::chrono::steady_clock::now();
    py::gil_scoped_acquire taken;
    try {
      callback_(text);
    } catch (py::error_already_set& error) {
      // The engine can not be stopped half way: the run goes on without
      // the callback and the exception is raised at its end.
      failed_ = true;
      type_ = py::reinterpret_borrow<py::object>(error.type());
      value_ = py::reinterpret_borrow<py::object>(error.value());
      trace_ = py::reinterpret_borrow<py::object>(error.trace());
    }
  }

  py::object callback_;   // called with each step's text; None for none
  std::ostream& err_;     // where the stages tell their failures
  std::chrono::steady_clock::time_point last_{};
  bool failed_ = false;   // the callback raised
  py::object type_, value_, trace_;  // what it raised
};

// The input given as arrays: the matrix (int8, C order) and the records.
struct ArrayInput {
  bool phased = false;                    // haplotypes (two rows a sample) or genotypes
  py::array_t<int8_t, py::array::c_style | py::array::forcecast> values;  // rows x SNPs
  std::vector<std::string> sampleIds;     // one a sample
  std::vector<std::string> names;         // one a SNP
  std::vector<std::string> chromosomes;   // one a SNP
  std::vector<int64_t> positions;         // one a SNP
  std::vector<std::string> allele1;       // one a SNP; empty: unknown
  std::vector<std::string> allele2;       // one a SNP; empty: unknown
};

// One analysis and what it found, kept for the result's methods.
class Session {
 public:
  LongOptions options;                 // the options as parsed
  std::vector<std::string> args;       // the long face's arguments they were parsed from
  uint32_t threadCount = 1;            // threads the run used
  AnalysisInput input;                 // the input as read
  AnalysisResult result;               // what the analysis found
  std::vector<LogEntry> lines;         // what the analysis told the log
  double seconds = 0.0;                // the time of reading and analysing
  std::vector<std::string> warnings;   // the warnings told, in order

  // Writes the files of --out PREFIX (tablesOnly: the two tables and the
  // log), the log holding the command line with this prefix. Returns the
  // warnings told while writing.
  std::vector<std::string> write(const std::string& prefix, bool tablesOnly);
  // The pair matrix of the kept SNPs under measure ("r2" or "dprime"),
  // pairs farther apart than maxKb (0: no limit) NaN.
  py::array_t<double> ld(const std::string& measure, uint32_t maxKb);
  // The haplotypes of block (1-based) with their frequencies.
  std::vector<std::pair<std::string, double>> haplotypes(uint32_t block) const;
  // The phased haplotypes over the SNPs they cover, two rows a sample,
  // coded 0/1 (-1 missing), and the names of those SNPs.
  py::tuple phased();
};

// The prefix the options name while the analysis runs; the lines it tells
// the log that name files (PREFIX.hap) are given the written prefix.
constexpr const char* kAnalysisPrefix = "@quillmark-prefix@";

// text with every kAnalysisPrefix replaced by prefix.
std::string With_prefix(std::string text, const std::string& prefix) {
  const std::string mark = kAnalysisPrefix;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + prefix.size())) {
    text.replace(at, mark.size(), prefix);
  }
  return text;
}

// The log's command line of a run with args written under prefix.
std::string Command_line(const std::vector<std::string>& args, const std::string& prefix) {
  std::string line = "quillmark";
  for (size_t i = 0; i < args.size(); ++i) {
    const bool outValue = i > 0 && args[i - 1] == "--out";
    line += " " + (outValue ? prefix : args[i]);
  }
  return line;
}

std::vector<std::string> Session::write(const std::string& prefix, bool tablesOnly) {
  std::ostringstream err;
  if (const std::string problem = Output_prefix_problem(prefix); !problem.empty()) {
    Raise(Fault::kValue, problem);
  }
  LongOptions o = options;
  o.outPrefix = prefix;
  bool written = false;
  {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> hold(Engine_lock());
    written = [&] {
      if (!Prepare_output_folder(prefix, err)) return false;
      OutputSet outputs(err);
      if (!outputs.lock(prefix)) return false;
      NullBuffer nothing;
      std::ostream discard(&nothing);
      std::istringstream noAnswers;
      Console io(noAnswers, discard, err);
      io.waits = false;
      Progress progress(err, false);
      RunLog log(err, true);
      log.line("# quillmark 2.0.0");
      log.line("# command: " + Command_line(args, prefix));
      log.line("# settings");
      for (const std::string& line : Settings_lines(o, threadCount)) log.line(line);
      for (const LogEntry& entry : lines) {
        log.line((entry.warning ? "warning: " : "") + With_prefix(entry.text, prefix));
      }
      if (tablesOnly) {
        TableInput tables;
        tables.snps = input.read.snps;
        tables.recordNumbers = input.read.recordNumbers;
        tables.skipped = input.read.skipped;
        tables.minorFrequencies = result.minorFrequencies;
        tables.marks = result.marks;
        tables.capture = result.capture.cells;
        tables.untagged = o.tags == TagCriterion::kNone;
        ConsoleObserver told(io);
        if (!Write_blocks_table(prefix, result.run, tables, told) ||
            !Write_snps_table(prefix, result.run, tables, told)) {
          return false;
        }
      } else if (!Write_long_outputs(o, input, result, log, progress, io, err)) {
        return false;
      }
      if (!Write_long_log(o, input, result, seconds, log, io)) return false;
      return outputs.commit(Long_output_names(prefix));
    }();
  }
  if (!written) Raise(Fault::kOs, Message_of(err, prefix + ": the files could not be written"));
  std::vector<std::string> told;
  std::istringstream text(err.str());
  const std::string mark = "quillmark: warning: ";
  for (std::string line; std::getline(text, line);) {
    if (line.rfind(mark, 0) == 0) told.push_back(line.substr(mark.size()));
  }
  return told;
}

py::array_t<double> Session::ld(const std::string& measure, uint32_t maxKb) {
  if (measure != "r2" && measure != "dprime") {
    throw py::value_error("measure must be 'r2' or 'dprime', not '" + measure + "'");
  }
  const bool r2 = measure == "r2";
  const uint32_t n = static_cast<uint32_t>(result.keptNamed.size());
  py::array_t<double> matrix({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
  double* cells = matrix.mutable_data();
  {
    py::gil_scoped_release released;
    std::fill(cells, cells + static_cast<size_t>(n) * n, std::numeric_limits<double>::quiet_NaN());
    LdOutputInput in;
    in.keptNamed = &result.keptNamed;
    in.result = &result.run;
    in.genotypeRows = result.genotypeRows;
    in.genotypePlanes = &result.genotypePlanes;
    in.keptMatrix = &result.keptMatrix;
    in.weights = &result.weights;
    in.threadCount = result.threadCount;
    const PairMeasure pair = Ld_pair_measure(in);
    const DrawnSpan span =
        Make_drawn_span(result.keptNamed, maxKb == 0 ? 1e18 : static_cast<double>(maxKb));
    for (uint32_t a = 1; a <= n; ++a) {
      cells[static_cast<size_t>(a - 1) * n + (a - 1)] = 1.0;
      const uint32_t last = Last_drawn_partner(result.keptNamed, span, a);
      for (uint32_t b = a + 1; b <= last; ++b) {
        const PairLd value = pair(a, b);
        const double v = r2 ? value.r2 : value.dprime;
        cells[static_cast<size_t>(a - 1) * n + (b - 1)] = v;
        cells[static_cast<size_t>(b - 1) * n + (a - 1)] = v;
      }
    }
  }
  return matrix;
}

std::vector<std::pair<std::string, double>> Session::haplotypes(uint32_t block) const {
  if (block < 1 || block > result.run.blocks.size()) {
    throw py::index_error("block " + std::to_string(block) + " is not one of the blocks 1 to " +
                          std::to_string(result.run.blocks.size()));
  }
  RunResult one = result.run;
  one.blocks = {result.run.blocks[block - 1]};
  const std::vector<BlockHaplotypeList> lists =
      Block_haplotypes(result.keptMatrix, result.weights, one, 0.0f);
  std::vector<std::pair<std::string, double>> rows;
  if (lists.empty()) return rows;
  for (const BlockHaplotype& haplotype : lists[0].listed) {
    rows.emplace_back(haplotype.codes, haplotype.frequency);
  }
  return rows;
}

py::tuple Session::phased() {
  const AlleleMatrix* matrix = nullptr;
  std::vector<std::string> names;
  const LongInput& read = input.read;
  std::ostringstream err;
  if (result.wholePhased) {
    matrix = &result.phasing.haplotypes;
  } else if (!read.phased) {
    if (read.genotypes.alleles.snpCount() == 0) {
      Raise(Fault::kRuntime, "the genotypes are not kept to be phased");
    }
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> hold(Engine_lock());
    const PhaseStretch stretch =
        Stretch_phaser(options.phaseMethod, result.morgans, result.threadCount);
    if (Is_ok(Phase_each_chromosome(read.genotypes.alleles, Chromosome_runs(read.snps),
                                    kFrequencyFloor, stretch, result.phasing))) {
      result.wholePhased = false;
      matrix = &result.phasing.haplotypes;
    }
  } else {
    matrix = &result.keptMatrix;
  }
  if (matrix == nullptr) Raise(Fault::kRuntime, "the genotypes could not be phased");
  const bool kept = matrix == &result.keptMatrix;
  const SnpRecords& snps = kept ? result.keptNamed : read.snps;
  for (const SnpRecord& snp : snps) names.push_back(snp.name);
  const uint32_t rows = matrix->haplotypeCount();
  const uint32_t columns = matrix->snpCount();
  py::array_t<int8_t> out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
  int8_t* cells = out.mutable_data();
  for (uint32_t column = 1; column <= columns; ++column) {
    for (uint32_t row = 0; row < rows; ++row) {
      const uint8_t code = matrix->cell(row, column);
      cells[static_cast<size_t>(row) * columns + column - 1] =
          code == kAllele1 ? 0 : code == kAllele2 ? 1 : -1;
    }
  }
  return py::make_tuple(out, names);
}

// A list option: the Python list when one was given, else the file named.
bool Read_list_option(const std::optional<std::vector<std::string>>& given,
                      const std::string& file, std::vector<std::string>& names,
                      std::ostream& err) {
  if (given) {
    for (const std::string& name : *given) {
      if (!name.empty()) names.push_back(name);
    }
    return true;
  }
  return file.empty() || Read_snp_list(file, names, err);
}

// Runs one analysis: the long face's arguments (--out included, to a prefix
// never written), the arrays when the input is in memory, the list options
// given as Python lists, the progress callback.
std::unique_ptr<Session> Run_analysis(std::vector<std::string> args,
                                      std::optional<ArrayInput> arrays,
                                      std::optional<std::vector<std::string>> includeTags,
                                      std::optional<std::vector<std::string>> excludeTags,
                                      std::optional<std::vector<std::string>> evaluate,
                                      py::object progress) {
  auto session = std::make_unique<Session>();
  Session& s = *session;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i - 1] == "--out") args[i] = kAnalysisPrefix;
  }
  s.args = args;
  std::ostringstream out, err;
  if (Parse_long_options(args, s.options, out, err)) {
    Raise(Fault::kValue, Message_of(err, "the options can not be used"));
  }
  LongOptions& o = s.options;
  s.threadCount = o.threads != 0 ? o.threads : Available_processors();
  MemoryData data;
  if (arrays) {
    const py::buffer_info info = arrays->values.request();
    data.name = o.input;
    data.phased = arrays->phased;
    data.rows = static_cast<uint32_t>(info.shape[0]);
    data.snpCount = static_cast<uint32_t>(info.shape[1]);
    data.values = std::span<const int8_t>(static_cast<const int8_t*>(info.ptr),
                                          static_cast<size_t>(data.rows) * data.snpCount);
    data.sampleIds = arrays->sampleIds;
    for (size_t j = 0; j < arrays->names.size(); ++j) {
      SnpRecord snp;
      snp.name = arrays->names[j];
      snp.chromosome = arrays->chromosomes[j];
      snp.position = arrays->positions[j];
      snp.allele1 = arrays->allele1[j];
      snp.allele2 = arrays->allele2[j];
      data.snps.push_back(std::move(snp));
    }
  }
  PythonObserver observer(progress, err);
  Status status;
  bool read = false;
  {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> hold(Engine_lock());
    const auto started = std::chrono::steady_clock::now();
    Current_run_stage() = RunStage{};
    Current_run_stage().input = o.input;
    AnalysisInput& in = s.input;
    read = Read_list_option(includeTags, o.includeTags, in.includeNames, err) &&
           Read_list_option(excludeTags, o.excludeTags, in.excludeNames, err) &&
           Read_list_option(evaluate, o.evaluatePanel, in.panelNames, err) &&
           (o.populationsFile.empty() || Read_population_list(o, in.populations, err));
    if (read && !o.blocksFrom.empty() && !std::ifstream(o.blocksFrom).is_open()) {
      err << "quillmark: can not read the block table " << o.blocksFrom << std::endl;
      read = false;
    }
    Reset_random();
    Reset_next_random();
    NullBuffer nothing;
    std::ostream discard(&nothing);
    std::istringstream noAnswers;
    Console io(noAnswers, discard, err);
    io.waits = false;
    Progress quiet(err, false);
    if (read && arrays) {
      const InputSelection selection{o.chromosome, o.region, ""};
      read = Read_memory_input(data, selection, in.read, err) &&
             (in.populations.names.empty() ||
              Keep_population_samples(in.populations, in.read, in.populationNotes,
                                      in.populationWarnings, err)) &&
             (!o.plot || Check_plot_chromosomes(in.read.snps, o.input, err));
    } else if (read) {
      read = Read_analysis_input(o, s.threadCount, in, quiet, io, err);
    }
    if (read) {
      // The genotypes' planes, which the analysis makes for the LD outputs
      // only, serve the LD matrix of every result; the genotypes or the
      // whole-sample phasing, which it keeps for --write-phased only, serve
      // phased(). Neither changes what the analysis finds or tells.
      LongOptions withPlanes = o;
      withPlanes.ldTable = true;
      withPlanes.writePhased = true;
      status = Analyse(withPlanes, s.threadCount, in, observer, s.result);
      if (!Is_ok(status)) status = Tell_status(status, err);
    }
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  observer.raise_callback_failure();
  if (!read) {
    const std::string message = Message_of(err, o.input + ": the input can not be read");
    Raise(message.find("No such file or directory") != std::string::npos ? Fault::kOs
                                                                           : Fault::kValue,
          message);
  }
  if (!Is_ok(status)) {
    const std::string message = Message_of(err, "the analysis failed");
    Raise(status.code == StatusCode::kWriteFailed ? Fault::kOs
          : status.code == StatusCode::kBadInput || status.code == StatusCode::kUsage ||
                  status.code == StatusCode::kNoPartition
              ? Fault::kValue
              : Fault::kRuntime,
          message);
  }
  s.lines = std::move(observer.lines);
  for (const std::string& warning : s.input.read.warnings) s.warnings.push_back(warning);
  for (const LogEntry& entry : s.lines) {
    if (entry.warning) s.warnings.push_back(With_prefix(entry.text, "PREFIX"));
  }
  return session;
}

// The text of --help, from which the module takes the options and their
// defaults.
std::string Option_help() {
  std::ostringstream out, err;
  LongOptions o;
  Parse_long_options({"--help"}, o, out, err);
  return out.str();
}

}  // namespace

}  // namespace qm

PYBIND11_MODULE(_engine, m) {
  using namespace qm;
  m.doc() = "The engine of quillmark, as the package quillmark calls it.";
  py::class_<ArrayInput>(m, "ArrayInput")
      .def(py::init<>())
      .def_readwrite("phased", &ArrayInput::phased)
      .def_readwrite("values", &ArrayInput::values)
      .def_readwrite("sample_ids", &ArrayInput::sampleIds)
      .def_readwrite("names", &ArrayInput::names)
      .def_readwrite("chromosomes", &ArrayInput::chromosomes)
      .def_readwrite("positions", &ArrayInput::positions)
      .def_readwrite("allele1", &ArrayInput::allele1)
      .def_readwrite("allele2", &ArrayInput::allele2);
  py::class_<Session>(m, "Session")
      .def("write", &Session::write, py::arg("prefix"), py::arg("tables_only") = false)
      .def("ld", &Session::ld, py::arg("measure"), py::arg("max_kb"))
      .def("haplotypes", &Session::haplotypes, py::arg("block"))
      .def("phased", &Session::phased)
      .def_property_readonly("warnings", [](const Session& s) { return s.warnings; })
      .def_property_readonly("seconds", [](const Session& s) { return s.seconds; })
      .def_property_readonly("kept_names", [](const Session& s) {
        std::vector<std::string> names;
        for (const SnpRecord& snp : s.result.keptNamed) names.push_back(snp.name);
        return names;
      })
      .def_property_readonly("kept_positions", [](const Session& s) {
        std::vector<int64_t> positions;
        for (const SnpRecord& snp : s.result.keptNamed) positions.push_back(snp.position);
        return positions;
      })
      .def_property_readonly("block_columns", [](const Session& s) {
        std::vector<std::pair<uint32_t, uint32_t>> columns;
        for (const BlockResult& block : s.result.run.blocks) {
          columns.emplace_back(block.firstColumn, block.lastColumn);
        }
        return columns;
      })
      .def_property_readonly("sample_ids", [](const Session& s) { return s.input.read.sampleIds; })
      .def_property_readonly("phased_input", [](const Session& s) { return s.input.read.phased; });
  m.def("run", &Run_analysis, py::arg("args"), py::arg("arrays"), py::arg("include_tags"),
        py::arg("exclude_tags"), py::arg("evaluate"), py::arg("progress"));
  m.def("option_help", &Option_help);
}
