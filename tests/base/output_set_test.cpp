// The files of a run under one prefix appear together or not at all, come
// from that run only, and one run at a time writes them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/console.h"
#include "base/output_file.h"
#include "base/output_set.h"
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

void Write(const fs::path& path, const std::string& text, StageObserver& observer) {
  OutputFile file(path.string(), observer);
  file.stream() << text;
  EXPECT_TRUE(file.commit());
}

struct Streams {
  std::istringstream in;
  std::ostringstream out, err;
  Console io{in, out, err};
  ConsoleObserver observer{io};  // the writers' observer of io
};

TEST(OutputSet, CommitNamesTheFilesTogetherAndRemovesOlderMembersNotWritten) {
  const auto dir = Scratch_dir("output_set_commit");
  for (const char* name : {"r.a", "r.b", "r.c", "other"}) Write_file(dir / name, "older");
  const std::vector<std::string> members = {(dir / "r.a").string(), (dir / "r.b").string(),
                                            (dir / "r.c").string()};
  Streams s;
  {
    OutputSet set(s.err);
    ASSERT_TRUE(set.lock((dir / "r").string()));
    EXPECT_EQ(Read_file(dir / "r.lock"), std::to_string(::getpid()) + "\n");
    Write(dir / "r.a", "new a", s.observer);
    Write(dir / "r.b", "new b", s.observer);
    // Committed files wait under their temporary names.
    EXPECT_EQ(Read_file(dir / "r.a"), "older");
    EXPECT_EQ(Names_in(dir).size(), 7u);
    EXPECT_TRUE(set.commit(members));
    EXPECT_EQ((Names_in(dir)), (std::set<std::string>{"r.a", "r.b", "other", "r.lock"}));
  }
  EXPECT_EQ((Names_in(dir)), (std::set<std::string>{"r.a", "r.b", "other"}));
  EXPECT_EQ(Read_file(dir / "r.a"), "new a");
  EXPECT_EQ(Read_file(dir / "r.b"), "new b");
  EXPECT_EQ(Read_file(dir / "other"), "older");
  EXPECT_EQ(s.err.str(), "");
}

TEST(OutputSet, ASetNotCommittedLeavesTheOlderFilesAndNoTemporary) {
  const auto dir = Scratch_dir("output_set_failed");
  Write_file(dir / "r.a", "older");
  Streams s;
  {
    OutputSet set(s.err);
    ASSERT_TRUE(set.lock((dir / "r").string()));
    Write(dir / "r.a", "new a", s.observer);
    Write(dir / "r.b", "new b", s.observer);
  }
  EXPECT_EQ(Names_in(dir), std::set<std::string>{"r.a"});
  EXPECT_EQ(Read_file(dir / "r.a"), "older");
  // Without a set, a committed file takes its name at once.
  Write(dir / "r.a", "alone", s.observer);
  EXPECT_EQ(Read_file(dir / "r.a"), "alone");
}

TEST(OutputSet, TheLockKeepsASecondSetOutAndALeftLockIsTakenOver) {
  const auto dir = Scratch_dir("output_set_lock");
  const std::string prefix = (dir / "r").string();
  {
    Streams first, second;
    OutputSet held(first.err);
    ASSERT_TRUE(held.lock(prefix));
    OutputSet refused(second.err);
    EXPECT_FALSE(refused.lock(prefix));
    EXPECT_NE(second.err.str().find("another run (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << second.err.str();
  }
  // The refused set did not remove the lock of the other; the holder did.
  EXPECT_TRUE(Names_in(dir).empty());

  // A lock file that no process holds was left by a run that was killed.
  Write_file(dir / "r.lock", "999999999\n");
  {
    Streams s;
    OutputSet set(s.err);
    EXPECT_TRUE(set.lock(prefix));
    EXPECT_NE(s.err.str().find("left by process 999999999"), std::string::npos) << s.err.str();
    EXPECT_EQ(Read_file(dir / "r.lock"), std::to_string(::getpid()) + "\n");
  }
  EXPECT_TRUE(Names_in(dir).empty());

  // A symbolic link there is neither followed nor removed.
  Write_file(dir / "target", "kept");
  fs::create_symlink(dir / "target", dir / "r.lock");
  {
    Streams s;
    OutputSet set(s.err);
    EXPECT_FALSE(set.lock(prefix));
    EXPECT_NE(s.err.str().find("symbolic link"), std::string::npos) << s.err.str();
  }
  EXPECT_EQ(Read_file(dir / "target"), "kept");
  EXPECT_TRUE(fs::is_symlink(dir / "r.lock"));
}

// Gathers one file of a set over an older one, then is interrupted: either
// while gathering, or with interrupts held (the signal then waits until the
// hold ends, and a file written meanwhile shows that it waited).
void Gather_and_interrupt(const fs::path& dir, bool held) {
  Remove_temporaries_on_interrupt();
  Streams s;
  OutputSet set(s.err);
  if (!set.lock((dir / "r").string())) std::_Exit(4);
  Write(dir / "r.a", "new a", s.observer);
  OutputFile half((dir / "r.b").string(), s.observer);
  half.stream() << "half" << std::flush;
  if (held) {
    InterruptsHeld hold;
    std::raise(SIGINT);
    Write_file(dir / "after.txt", "written while the signal waited");
  }
  std::raise(SIGINT);
  std::_Exit(3);  // not reached: the signal ends the process
}

TEST(OutputSetDeathTest, AnInterruptRemovesTheGatheredFilesAndTheLock) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held);
    const auto dir = Scratch_dir(std::string("output_set_interrupt") + (held ? "_held" : ""));
    Write_file(dir / "r.a", "older");
    EXPECT_EXIT(Gather_and_interrupt(dir, held), testing::KilledBySignal(SIGINT), "");
    std::set<std::string> expected{"r.a"};
    if (held) expected.insert("after.txt");
    EXPECT_EQ(Names_in(dir), expected);
    EXPECT_EQ(Read_file(dir / "r.a"), "older");
  }
}

}  // namespace
}  // namespace qm
