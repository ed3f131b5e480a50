#include "run/output_prefix.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/output_file.h"

namespace qm {

std::vector<std::string> Long_output_names(const std::string& prefix) {
  // The suffixes written in long_run.cpp (the .ind by the EM completion).
  static const char* const kSuffixes[] = {".blocks.tsv", ".snps.tsv", ".qmk", ".log",
                                          ".hap", ".ind", ".ld.svg", ".ld.tsv.gz",
                                          ".phased.vcf.gz", ".blocks", ".blocks.det",
                                          ".populations.tsv", ".population_snps.tsv",
                                          ".html"};
  std::vector<std::string> names;
  for (const char* suffix : kSuffixes) names.push_back(prefix + suffix);
  return names;
}

std::string Output_prefix_problem(const std::string& prefix) {
  namespace fs = std::filesystem;
  const fs::path path(prefix);
  const std::string last = path.filename().string();
  std::error_code ec;
  const bool folder = prefix.back() == '/' || last == "." || last == ".." ||
                      fs::is_directory(path, ec);
  if (!folder) return "";
  std::string base = prefix;
  if (base.back() != '/') base += '/';
  return "--out " + prefix + " names a folder: give a prefix such as " + base + "run";
}

bool Prepare_output_folder(const std::string& prefix, std::ostream& err) {
  namespace fs = std::filesystem;
  fs::path folder = fs::path(prefix).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  // Made when missing, unlike the prompting face's result folder, which
  // must exist (Check_result_folder, src/engine/stages.h); both are probed
  // the same way.
  fs::create_directories(folder, ec);
  if (ec) {
    err << "quillmark: cannot create the output folder " << folder.string() << ": "
        << ec.message() << std::endl;
    return false;
  }
  if (!fs::is_directory(folder, ec)) {
    err << "quillmark: the output folder " << folder.string() << " is not a folder" << std::endl;
    return false;
  }
  if (const int error = Probe_folder(folder.string()); error != 0) {
    err << "quillmark: cannot write in the output folder " << folder.string() << ": "
        << std::strerror(error) << std::endl;
    return false;
  }
  return true;
}

}  // namespace qm
