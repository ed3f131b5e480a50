// What a stage tells while it runs, to whoever runs it: the step lines of
// the prompting face's transcript, its messages, and the pauses that let a
// message be read. The prompting face tells them on its console byte for
// byte (ConsoleObserver, src/base/console.h); the long face keeps no
// transcript and makes no pause.
#pragma once

#include <ostream>
#include <string>

namespace qm {

class StageObserver {
 public:
  virtual ~StageObserver() = default;
  // A piece of the transcript, as written; flush: it ends a line that is to
  // show at once (the transcript's std::endl).
  virtual void transcript(const std::string& text, bool flush) = 0;
  // A message of a failure, one line (its line end added).
  virtual void message(const std::string& text) = 0;
  // Waits so that what was just told can be read.
  virtual void pause() = 0;
};

// Tells only the messages, on a stream of their own, and never waits: for a
// writer whose caller keeps no transcript.
class MessageObserver : public StageObserver {
 public:
  explicit MessageObserver(std::ostream& err) : err_(err) {}
  void transcript(const std::string&, bool) override {}
  void message(const std::string& text) override { err_ << text << std::endl; }
  void pause() override {}

 private:
  std::ostream& err_;  // where the messages go
};

// Keeps nothing and never waits: for a search whose lines the caller will
// say better itself.
class SilentObserver : public StageObserver {
 public:
  void transcript(const std::string&, bool) override {}
  void message(const std::string&) override {}
  void pause() override {}
};

}  // namespace qm
