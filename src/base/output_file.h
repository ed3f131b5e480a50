// An output file written under a temporary name in the same folder and
// renamed when complete, so that a run stopped half-way never leaves a
// half-written file under the final name. The temporary name is the final
// name followed by ".tmp" and six random characters, made by exclusive
// creation: a file or symbolic link already there is never opened or
// written through. The rename replaces whatever the final name held (a
// symbolic link itself, not its target). An interrupt removes the temporary
// (see Remove_temporaries_on_interrupt). While an OutputSet gathers the
// files of a run, a committed file stays under its temporary name until the
// set is committed whole (see base/output_set.h).
#pragma once

#include <signal.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/stage_observer.h"

namespace qm {

// A file that an interrupt must remove. The entries form a list that a
// signal handler walks; only the main thread changes it.
struct PendingTemporary {
  std::string path;                              // the file's name
  const char* cPath = nullptr;                   // path.c_str(), read by the handler
  std::atomic<PendingTemporary*> next{nullptr};  // the entry registered before this one
};

// Adds the entry to the files an interrupt removes; path and cPath set.
void Keep_for_interrupt(PendingTemporary* entry);
// Takes the entry off that list (nothing when it is not on it).
void Drop_from_interrupt(PendingTemporary* entry);

// While one lives, SIGINT, SIGTERM and SIGHUP wait: they are blocked in this
// thread, and one that another thread receives is held back, then handled
// when the last InterruptsHeld ends. Guards a step that must not be cut in
// two (creating a temporary and registering it, renaming a set of files).
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previousMask_;  // the thread's signal mask before, restored after
};

// The written bytes go to a file descriptor in large writes; the first
// failing write keeps its errno, and nothing is written after it.
class DescriptorBuffer : public std::streambuf {
 public:
  DescriptorBuffer();
  void attach(int descriptor) { descriptor_ = descriptor; }
  // Writes out what is held. Returns false when a write failed, now or before.
  bool drain();
  int error() const { return error_; }
  void fail(int errnoValue) { if (error_ == 0) error_ = errnoValue; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override { return drain() ? 0 : -1; }

 private:
  int descriptor_ = -1;       // where the bytes go
  int error_ = 0;             // errno of the first failure, 0 while none
  std::vector<char> buffer_;  // bytes not yet written
};

class OutputFile {
 public:
  // Creates the temporary file. On failure tells the observer a message
  // naming the file and the reason; is_open() is then false, open_error()
  // the errno of the failure, and writes go nowhere.
  OutputFile(const std::string& name, StageObserver& observer);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return descriptor_ >= 0; }
  int open_error() const { return openError_; }
  std::ostream& stream() { return stream_; }

  // The temporary's descriptor, for a writer that writes the file itself
  // (through a duplicate, as the compressed writers do) instead of through
  // stream(); -1 when not open. Such a writer reports a failure by fail().
  int descriptor() const { return descriptor_; }
  // Marks the file as failed for the reason errnoValue (EIO when 0); the
  // first reason given is the one commit() reports.
  void fail(int errnoValue);

  // Writes out what is held, makes it durable and closes the file, then
  // gives it its final name, replacing an older file (or, while an
  // OutputSet gathers, hands it to the set, which renames it later).
  // Returns false, after a message naming the file and the reason of the
  // failing write, flush or close, when writing or renaming failed; the
  // temporary is then removed.
  bool commit();

  // Writes out what is held and gives the file its final name under an
  // exclusive advisory lock (flock) from the moment the name exists: the
  // temporary is locked, then linked to the name, which never replaces or
  // follows anything there (a lock file). Returns the open, locked
  // descriptor, which the caller now owns; -1 with errno set when the file
  // is not open (open_error()), a write or the lock failed, or something is
  // named so already (EEXIST). No message is told. The temporary is removed
  // either way.
  int commit_locked();

 private:
  std::string name_;
  StageObserver& observer_;                      // told the messages of failures
  int descriptor_ = -1;                          // the open temporary, -1 when none
  int openError_ = 0;                            // errno of a failed creation, 0 when made
  DescriptorBuffer buffer_;                      // what stream() writes to
  std::ostream stream_;                          // formats into buffer_
  bool committed_ = false;                       // commit() was called
  std::unique_ptr<PendingTemporary> pending_;    // the temporary, registered for interrupts
};

// From now on SIGINT, SIGTERM and SIGHUP first remove the temporary files of
// the output files still being written (and the lock of an OutputSet), then
// end the process by the same signal, so that Ctrl-C or a closed terminal
// leaves neither a half-written file nor a stray temporary. A SIGHUP that
// the process was started ignoring (nohup) stays ignored. Returns false when
// a handler could not be installed.
bool Remove_temporaries_on_interrupt();

// Checks that a file can be made in the folder by creating one under an
// unpredictable name, exclusively, and removing it. Returns 0 when it could;
// otherwise the errno of the failure.
int Probe_folder(const std::string& folder);

}  // namespace qm
