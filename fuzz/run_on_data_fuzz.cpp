// Whole runs in-process on a data file taken from the input, so that odd
// data reach the missing-data stage, the filter, every block method and the
// tag searches.
//
// Input layout: the bytes before the first line end are the arguments,
// separated by blanks, given after "-Idata.txt"; the bytes after it are the
// contents of data.txt. The console input is empty, so a setting that the
// arguments leave open ends the run at its prompt. The work of one input is
// bounded (at most 12 arguments of at most 40 bytes, at most 1200 bytes of
// data), and a "/" in an argument becomes "_", so that every file a run
// writes stays in the scratch folder.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "run/driver.h"

namespace {

namespace fs = std::filesystem;

const size_t kMaxDataLength = 1200;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::chdir(qmfuzz::Scratch_folder().c_str()) != 0) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = text.find('\n');
  if (lineEnd == std::string::npos) return -1;
  const std::string argumentText = text.substr(0, lineEnd);
  const std::string fileText = text.substr(lineEnd + 1);
  if (fileText.size() > kMaxDataLength) return -1;

  std::vector<std::string> arguments{"quillmark", "-Idata.txt"};
  if (!qmfuzz::Split_arguments(argumentText, arguments)) return -1;
  std::vector<char*> argv = qmfuzz::Argv_of(arguments);

  // A fresh folder content for every run: only the data file.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(qmfuzz::Scratch_folder(), ec)) {
    fs::remove_all(entry.path(), ec);
  }
  qmfuzz::Write_bytes(qmfuzz::Scratch_folder() + "/data.txt",
                      reinterpret_cast<const uint8_t*>(fileText.data()), fileText.size());

  std::istringstream in;
  qm::Console io(in, qmfuzz::Null_stream(), qmfuzz::Null_stream());
  const int code = qm::Run_quillmark(static_cast<int>(arguments.size()), argv.data(), io);
  if (code < 0 || code > 2) __builtin_trap();
  return 0;
}
