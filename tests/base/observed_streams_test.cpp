// The streams a stage writes its transcript and messages on, over an
// observer: the prompting face's console must see the bytes and flushes the
// stage wrote, and each message must arrive as one line.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/observed_streams.h"

namespace qm {
namespace {

// Records every call in order: "t:" transcript text (pieces told one after
// another joined: how the text is cut does not matter), "f" a flush, "m:" a
// message, "p" a pause.
class Recorder : public StageObserver {
 public:
  void transcript(const std::string& text, bool flush) override {
    if (!text.empty()) {
      if (!calls.empty() && calls.back().rfind("t:", 0) == 0) calls.back() += text;
      else calls.push_back("t:" + text);
    }
    if (flush) calls.push_back("f");
  }
  void message(const std::string& text) override { calls.push_back("m:" + text); }
  void pause() override { calls.push_back("p"); }
  std::vector<std::string> calls;
};

TEST(ObservedStreams, TranscriptPiecesFlushesMessagesAndPausesKeepTheirOrder) {
  Recorder recorder;
  {
    ObservedStreams io(recorder);
    io.out << "a=" << 3 << ' ' << 0.25f << std::endl;
    io.err << "bad line " << 7 << "\n";
    io.out << "b" << std::flush;
    io.pause();
    // Two lines written at once are two messages; a last line without its
    // end is told when the streams end.
    io.err << "one\ntwo\nrest";
  }
  const std::vector<std::string> expected = {"t:a=3 0.25\n", "f", "m:bad line 7", "t:b", "f",
                                             "p", "m:one", "m:two", "m:rest"};
  EXPECT_EQ(recorder.calls, expected);
}

TEST(ObservedStreams, AConsoleSeesTheBytesWrittenOnItsOwnStreams) {
  std::istringstream in;
  std::ostringstream out, err;
  Console console(in, out, err);
  ConsoleObserver observer(console);
  {
    ObservedStreams io(observer);
    io.out << "number of SNP is " << 12 << "\n" << std::setw(5) << 42 << std::endl;
    io.err << "Data error on locus " << 2 << ": " << 'x' << '/' << 'y' << "\n";
    io.err << "Exiting on data input error\n" << std::flush;
  }
  EXPECT_EQ(out.str(), "number of SNP is 12\n   42\n");
  EXPECT_EQ(err.str(), "Data error on locus 2: x/y\nExiting on data input error\n");
}

}  // namespace
}  // namespace qm
