#include "base/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace qm {

// The temporaries being written form a list that a signal handler walks. Only
// the main thread changes it, each change a single atomic store that leaves a
// well-formed list, so the handler, which interrupts that thread, never sees
// a half-made link.
struct PendingTemporary {
  std::string path;                           // the temporary file's name
  const char* cPath = nullptr;                // path.c_str(), read by the handler
  std::atomic<PendingTemporary*> next{nullptr};  // the entry registered before this one
};

namespace {

static_assert(std::atomic<PendingTemporary*>::is_always_lock_free,
              "the signal handler reads the list without locks");

std::atomic<PendingTemporary*> pendingHead{nullptr};

void Register(PendingTemporary* entry) {
  entry->next.store(pendingHead.load());
  pendingHead.store(entry);
}

void Unregister(PendingTemporary* entry) {
  if (pendingHead.load() == entry) {
    pendingHead.store(entry->next.load());
    return;
  }
  for (PendingTemporary* p = pendingHead.load(); p != nullptr; p = p->next.load()) {
    if (p->next.load() == entry) {
      p->next.store(entry->next.load());
      return;
    }
  }
}

// Only async-signal-safe calls: unlink, sigaction and raise.
void Remove_pending_and_end(int signalNumber) {
  for (PendingTemporary* p = pendingHead.load(); p != nullptr; p = p->next.load()) {
    ::unlink(p->cPath);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
  ::raise(signalNumber);
}

}  // namespace

OutputFile::OutputFile(const std::string& name, Console& io)
    : name_(name), temporaryName_(name + ".tmp" + std::to_string(::getpid())), io_(io) {
  // Registered before the file exists: an interrupt in between only tries to
  // remove a file that is not there.
  pending_ = std::make_unique<PendingTemporary>();
  pending_->path = temporaryName_;
  pending_->cPath = pending_->path.c_str();
  Register(pending_.get());
  errno = 0;
  stream_.open(temporaryName_, std::ios::out | std::ios::trunc);
  if (!stream_.is_open()) {
    io_.err << "can not write " << name_ << ": " << std::strerror(errno ? errno : EIO)
            << std::endl;
  }
}

OutputFile::~OutputFile() {
  if (!committed_ && stream_.is_open()) {
    stream_.close();
    std::remove(temporaryName_.c_str());
  }
  Unregister(pending_.get());
}

bool OutputFile::commit() {
  if (!stream_.is_open()) return false;
  stream_.flush();
  const bool written = static_cast<bool>(stream_);
  stream_.close();
  committed_ = true;
  if (!written) {
    io_.err << "can not write " << name_ << ": " << std::strerror(EIO) << std::endl;
    std::remove(temporaryName_.c_str());
    return false;
  }
  errno = 0;
  if (std::rename(temporaryName_.c_str(), name_.c_str()) != 0) {
    io_.err << "can not write " << name_ << ": " << std::strerror(errno ? errno : EIO)
            << std::endl;
    std::remove(temporaryName_.c_str());
    return false;
  }
  return true;
}

bool Remove_temporaries_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = Remove_pending_and_end;
  sigemptyset(&action.sa_mask);
  // While one signal is handled the other waits, so the list is walked once.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace qm
