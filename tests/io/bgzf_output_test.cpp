// A compressed output whose writes fail reports the real reason and leaves
// no file; one that succeeds holds what was written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/console.h"
#include "io/bgzf_output.h"
#include "io/compressed_text.h"
#include "support/test_support.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using qmtest::Scratch_dir;

// Writes `text` into the file through a BGZF writer; full: the file's
// descriptor is made to point at /dev/full first, as a full disk would.
bool Write_compressed(const fs::path& path, const std::string& text, bool full,
                      std::ostream& err) {
  std::istringstream in;
  std::ostringstream out;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  OutputFile file(path.string(), told);
  if (full) {
    const int device = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (device < 0 || ::dup2(device, file.descriptor()) < 0) return false;
    ::close(device);
  }
  BgzfOutput writer(file);
  writer.write(text.data(), text.size());
  writer.close();
  return file.commit();
}

TEST(BgzfOutput, AFullDeviceIsNamedAndACompleteFileReadsBack) {
  const auto dir = Scratch_dir("bgzf_output");
  std::string text;
  for (int line = 0; line < 20000; ++line) text += "line " + std::to_string(line) + "\n";

  std::ostringstream fullErr;
  EXPECT_FALSE(Write_compressed(dir / "full.gz", text, true, fullErr));
  EXPECT_EQ(fullErr.str(), "can not write " + (dir / "full.gz").string() + ": " +
                               std::strerror(ENOSPC) + "\n");
  EXPECT_TRUE(fs::is_empty(dir));

  std::ostringstream err;
  ASSERT_TRUE(Write_compressed(dir / "good.gz", text, false, err)) << err.str();
  std::unique_ptr<CompressedTextStream> read = Open_text_input((dir / "good.gz").string(), err);
  ASSERT_TRUE(read);
  std::ostringstream back;
  back << read->rdbuf();
  EXPECT_EQ(back.str(), text);
}

}  // namespace
}  // namespace qm
