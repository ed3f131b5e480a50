// Whole runs in-process with arguments and console answers taken from the
// input, on small fixed data files, so that every prompt and option path is
// reached.
//
// Input layout: the bytes before the first line end are the arguments,
// separated by blanks; the bytes after it are the standard input. The work
// of one input is bounded (at most 12 arguments of at most 40 bytes, 400
// bytes of standard input), and a "/" in an argument becomes "_", so that
// every file a run writes stays in the scratch folder.
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "run/driver.h"

namespace {

namespace fs = std::filesystem;

// Eight haplotypes of six SNPs with two missing alleles, so that the
// missing-data prompts come up.
const char kHaplotypes[] =
    "\tSNP1 SNP2 SNP3 SNP4 SNP5 SNP6\n"
    "h1\t1 1 2 2 1 1\nh2\t1 1 2 2 1 2\nh3\t2 2 1 1 2 2\nh4\t2 2 1 1 2 1\n"
    "h5\t1 1 2 0 1 1\nh6\t2 1 1 1 2 2\nh7\t1 2 2 2 1 3\nh8\t2 2 1 1 1 1\n//\n";
// Four subjects of four loci, one with a missing genotype.
const char kGenotypes[] =
    "L1 L2 L3 L4\n"
    "s1 1 2 1 1 2 2 1 2\ns2 1 1 1 2 2 1 2 2\ns3 2 2 1 1 0 0 1 1\ns4 1 2 2 2 1 2 1 2\n";

const size_t kMaxInputLength = 400;

std::set<std::string> fixtures;

void Write_text(const std::string& name, const char* text) {
  const std::string path = qmfuzz::Scratch_folder() + "/" + name;
  qmfuzz::Write_bytes(path, reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text));
  fixtures.insert(name);
}

// Removes what a run wrote, so the folder does not fill up over many runs and
// no run reads a file an earlier one left.
void Remove_outputs() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(qmfuzz::Scratch_folder(), ec)) {
    if (!fixtures.count(entry.path().filename().string())) fs::remove_all(entry.path(), ec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Write_text("small.txt", kHaplotypes);
  Write_text("small.geno", kGenotypes);
  if (::chdir(qmfuzz::Scratch_folder().c_str()) != 0) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = text.find('\n');
  const std::string argumentText = text.substr(0, lineEnd);
  std::string inputText = lineEnd == std::string::npos ? "" : text.substr(lineEnd + 1);
  if (inputText.size() > kMaxInputLength) return -1;

  std::vector<std::string> arguments{"quillmark"};
  if (!qmfuzz::Split_arguments(argumentText, arguments)) return -1;
  std::vector<char*> argv = qmfuzz::Argv_of(arguments);

  std::istringstream in(inputText);
  qm::Console io(in, qmfuzz::Null_stream(), qmfuzz::Null_stream());
  const int code = qm::Run_quillmark(static_cast<int>(arguments.size()), argv.data(), io);
  if (code < 0 || code > 2) __builtin_trap();
  Remove_outputs();
  return 0;
}
