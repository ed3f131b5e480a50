// Streams over a StageObserver, for a stage that writes its transcript and
// its messages with <<: what is written to out is told as transcript at
// once, in the pieces written (a flush of out, as std::endl makes, is told
// as a flush); what is written to err is told as messages, one a line.
// The stage's bytes and their order are those it wrote.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "base/stage_observer.h"

namespace qm {

class ObservedStreams {
 public:
  explicit ObservedStreams(StageObserver& observer);
  // A message left without its line end is told as it stands.
  ~ObservedStreams();
  ObservedStreams(const ObservedStreams&) = delete;
  ObservedStreams& operator=(const ObservedStreams&) = delete;

  // Waits, as the observer does, so that what was just told can be read.
  void pause() { observer.pause(); }

 private:
  // Tells every piece written as transcript.
  class TranscriptBuffer : public std::streambuf {
   public:
    explicit TranscriptBuffer(StageObserver& observer) : observer_(observer) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    StageObserver& observer_;  // told
  };
  // Gathers a line and tells it as a message at its end.
  class MessageBuffer : public std::streambuf {
   public:
    explicit MessageBuffer(StageObserver& observer) : observer_(observer) {}
    // Tells what is gathered, when anything is.
    void finish();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

   private:
    StageObserver& observer_;  // told
    std::string line_;         // the message so far, without its line end
  };

 public:
  StageObserver& observer;  // told what is written

 private:
  TranscriptBuffer outBuffer_;
  MessageBuffer errBuffer_;

 public:
  std::ostream out;  // the transcript
  std::ostream err;  // the messages
};

}  // namespace qm
