// The console seam: every stage prints and pauses through a Console, so that a
// whole run can be driven in-process by tests as well as from a terminal.
#pragma once

#include <chrono>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

#include "base/stage_observer.h"

namespace qm {

class Console {
 public:
  Console(std::istream& in, std::ostream& out, std::ostream& err) : in(in), out(out), err(err) {}

  // Waits until the user types one non-blank character, so that the message
  // just printed can be read. At the end of the input the run goes on; a
  // console that does not wait returns at once.
  void pause();

  std::istream& in;    // prompts and pauses read from here
  std::ostream& out;   // progress, prompts and results
  std::ostream& err;   // error messages
  bool waits = true;   // false: pauses return at once (no one at the keyboard)
};

// Takes the blanks that follow on the current input line and, when nothing
// else follows, its line end; a further answer on the same line stays.
void Skip_blank_rest_of_line(std::istream& in);

// Holds what is written to a stream in a large buffer and passes it on in
// large writes: when the buffer is full, when forced, and on a flush (an end
// of line with std::endl) only once a fifth of a second has passed since the
// last write, so that progress lines still show while thousands of them cost
// a few writes. The bytes and their order are those written.
class HeldOutput : public std::streambuf {
 public:
  explicit HeldOutput(std::streambuf* destination);
  ~HeldOutput() override;
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  // Passes on everything held; false when the destination took less.
  bool force();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* destination_;                         // where the bytes go
  std::vector<char> buffer_;                            // the put area
  std::chrono::steady_clock::time_point lastWrite_;     // time of the last write passed on
};

// Reads through to a source, but first passes on the held output, so that a
// prompt is on the screen before its answer is read.
class ReadAfterOutput : public std::streambuf {
 public:
  ReadAfterOutput(std::streambuf* source, HeldOutput& output) : source_(source), output_(output) {}

 protected:
  int_type underflow() override;
  int_type uflow() override;
  int_type pbackfail(int_type c) override;
  std::streamsize showmanyc() override;

 private:
  std::streambuf* source_;
  HeldOutput& output_;
};

// Writes through to a destination, but first passes on the held output, so
// that messages on two streams keep their order on a shared screen or file.
class WriteAfterOutput : public std::streambuf {
 public:
  WriteAfterOutput(std::streambuf* destination, HeldOutput& output)
      : destination_(destination), output_(output) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* destination_;
  HeldOutput& output_;
};

// The streams of a BufferedConsole; a base class, so that they exist before
// the Console that refers to them.
struct BufferedStreams {
  BufferedStreams(std::istream& in, std::ostream& out, std::ostream& err);
  HeldOutput heldOut;
  ReadAfterOutput inBuffer;
  WriteAfterOutput errBuffer;
  std::ostream bufferedOut;
  std::istream bufferedIn;
  std::ostream bufferedErr;
};

// A console on a program's standard streams whose output goes out in large
// writes (HeldOutput): reading an answer, writing an error message, a pause
// and the end of the console pass on what is held first.
class BufferedConsole : private BufferedStreams, public Console {
 public:
  BufferedConsole(std::istream& in, std::ostream& out, std::ostream& err);
  ~BufferedConsole();
};

// Tells a stage's transcript on io.out and its messages on io.err, and
// pauses as io does: the prompting face's transcript as it always was.
class ConsoleObserver : public StageObserver {
 public:
  explicit ConsoleObserver(Console& io) : io_(io) {}
  void transcript(const std::string& text, bool flush) override {
    io_.out << text;
    if (flush) io_.out.flush();
  }
  void message(const std::string& text) override { io_.err << text << std::endl; }
  void pause() override { io_.pause(); }

 private:
  Console& io_;  // the console told
};

}  // namespace qm
