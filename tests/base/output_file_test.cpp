// Output files appear under their final name only when complete, and an
// interrupt leaves neither a half-written file nor a temporary one.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/console.h"
#include "base/output_file.h"
#include "support/test_support.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using qmtest::Read_file;
using qmtest::Scratch_dir;
using qmtest::Write_file;

std::set<std::string> Names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(OutputFile, CommitGivesTheFinalNameAndAnAbandonedFileLeavesNothing) {
  const auto dir = Scratch_dir("output_commit");
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  {
    OutputFile done((dir / "done.txt").string(), told);
    done.stream() << "complete";
    // While it is written the file has a temporary name only.
    EXPECT_FALSE(fs::exists(dir / "done.txt"));
    EXPECT_TRUE(done.commit());
    OutputFile abandoned((dir / "abandoned.txt").string(), told);
    abandoned.stream() << "half" << std::flush;
  }
  EXPECT_EQ(Names_in(dir), std::set<std::string>{"done.txt"});
  EXPECT_EQ(Read_file(dir / "done.txt"), "complete");
  EXPECT_EQ(err.str(), "");
}

TEST(OutputFile, NeverWritesThroughALinkPlantedAtTheFinalOrTheOldTemporaryName) {
  const auto dir = Scratch_dir("output_links");
  Write_file(dir / "target.txt", "not to be touched");
  // The final name, and the temporary names that once were predictable.
  fs::create_symlink(dir / "target.txt", dir / "out.txt");
  const std::string oldTemporary = "out.txt.tmp" + std::to_string(::getpid());
  fs::create_symlink(dir / "target.txt", dir / oldTemporary);
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  {
    OutputFile file((dir / "out.txt").string(), told);
    ASSERT_TRUE(file.is_open());
    // The temporary is a new file of its own beside the final name.
    std::set<std::string> temporaries;
    for (const std::string& name : Names_in(dir)) {
      if (name.rfind("out.txt.tmp", 0) == 0 && name != oldTemporary) temporaries.insert(name);
    }
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_FALSE(fs::is_symlink(dir / *temporaries.begin()));
    file.stream() << "new contents";
    EXPECT_TRUE(file.commit());
  }
  EXPECT_EQ(Read_file(dir / "target.txt"), "not to be touched");
  EXPECT_FALSE(fs::is_symlink(dir / "out.txt"));
  EXPECT_EQ(Read_file(dir / "out.txt"), "new contents");
  EXPECT_TRUE(fs::is_symlink(dir / oldTemporary));
  EXPECT_EQ(err.str(), "");
}

// Writes more than the file size limit allows (SIGXFSZ ignored, as the
// long-option face does) and ends with 0 when the commit failed with the
// limit's reason and left no file.
void Write_past_the_size_limit(const fs::path& dir) {
  std::signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit {4096, 4096};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(4);
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  bool committed = true;
  {
    OutputFile file((dir / "big.txt").string(), told);
    file.stream() << std::string(100000, 'x');
    committed = file.commit();
  }
  const bool named = err.str() == "can not write " + (dir / "big.txt").string() + ": " +
                                      std::strerror(EFBIG) + "\n";
  std::_Exit(!committed && named && Names_in(dir).empty() ? 0 : 1);
}

TEST(OutputFileDeathTest, AFailedWriteNamesItsRealReasonAndLeavesNothing) {
  const auto dir = Scratch_dir("output_size_limit");
  EXPECT_EXIT(Write_past_the_size_limit(dir), testing::ExitedWithCode(0), "");
}

TEST(OutputFile, AWriteToAFullDeviceNamesIt) {
  const auto dir = Scratch_dir("output_full");
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  {
    OutputFile file((dir / "r.txt").string(), told);
    // The temporary's descriptor now leads to a device that is always full.
    const int device = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    ASSERT_GE(::dup2(device, file.descriptor()), 0);
    ::close(device);
    file.stream() << "a line\n";
    EXPECT_FALSE(file.commit());
  }
  EXPECT_EQ(err.str(), "can not write " + (dir / "r.txt").string() + ": " +
                           std::strerror(ENOSPC) + "\n");
  EXPECT_TRUE(Names_in(dir).empty());
}

// Commits one file, leaves two half-written, and raises the signal.
void Write_and_interrupt(const fs::path& dir, int signalNumber) {
  // A run started under nohup ignores SIGHUP; this one must not.
  std::signal(SIGHUP, SIG_DFL);
  Remove_temporaries_on_interrupt();
  std::istringstream in;
  std::ostringstream out, err;
  Console io(in, out, err);
  qm::ConsoleObserver told{io};
  OutputFile done((dir / "done.txt").string(), told);
  done.stream() << "complete";
  done.commit();
  OutputFile first((dir / "half.txt").string(), told);
  OutputFile second((dir / "other.txt").string(), told);
  first.stream() << "half" << std::flush;
  second.stream() << "half" << std::flush;
  std::raise(signalNumber);
  std::_Exit(3);  // not reached: the signal ends the process
}

TEST(OutputFileDeathTest, InterruptRemovesTheTemporariesAndKeepsCommittedFiles) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    const auto dir = Scratch_dir("output_interrupt" + std::to_string(signalNumber));
    Write_file(dir / "half.txt", "an older complete file");
    EXPECT_EXIT(Write_and_interrupt(dir, signalNumber), testing::KilledBySignal(signalNumber), "");
    // The older file keeps its contents; no temporary is left.
    EXPECT_EQ(Names_in(dir), (std::set<std::string>{"done.txt", "half.txt"}));
    EXPECT_EQ(Read_file(dir / "done.txt"), "complete");
    EXPECT_EQ(Read_file(dir / "half.txt"), "an older complete file");
  }
}

// 180 haplotypes of 600 SNPs in segments of 20, each segment one of four
// founder patterns per row: founders 0 and 1 are all 1 and all 2, so every
// SNP keeps a minor share of at least 1/4. The coverage partition of this
// file runs for minutes.
std::string Long_coverage_input() {
  uint32_t state = 1;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFFu;
  };
  const uint32_t rows = 180, snps = 600, segment = 20;
  std::vector<std::vector<std::string>> founders(snps / segment);
  for (auto& patterns : founders) {
    patterns = {std::string(segment, '1'), std::string(segment, '2'), "", ""};
    for (int f = 2; f < 4; ++f) {
      for (uint32_t j = 0; j < segment; ++j) patterns[f] += static_cast<char>('1' + next() % 2);
    }
  }
  std::string text;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t s = 0; s < snps / segment; ++s) text += founders[s][(r + s * (r / 4)) % 4];
    text += '\n';
  }
  return text;
}

TEST(OutputFile, CtrlCDuringTheBlockStageLeavesOnlyCompleteFiles) {
#ifdef QM_BINARY
  const auto dir = Scratch_dir("output_ctrl_c");
  Write_file(dir / "long.txt", Long_coverage_input());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) std::_Exit(5);
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("out.log", "w", stdout)) {
      std::_Exit(6);
    }
    ::execl(QM_BINARY, QM_BINARY, "-Ilong.txt", "-T2", "-D1", "-H1", "-S1", "-M0.05", "-C0.05",
            "-A0.8", "-B0.8", static_cast<char*>(nullptr));
    std::_Exit(7);
  }
  // The index file is written right before the block stage starts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(dir / "long.txt.fil") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended by itself with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);

  std::string allSnps;
  for (int j = 1; j <= 600; ++j) allSnps += std::to_string(j) + " ";
  EXPECT_EQ(Read_file(dir / "long.txt.fil"), allSnps);
  EXPECT_EQ(Names_in(dir), (std::set<std::string>{"long.txt", "long.txt.fil", "out.log"}));
#endif
}

}  // namespace
}  // namespace qm
