#include "base/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/output_set.h"

namespace qm {

namespace {

static_assert(std::atomic<PendingTemporary*>::is_always_lock_free,
              "the signal handler reads the list without locks");

// Each change of the list is a single atomic store that leaves a well-formed
// list, so the handler, which interrupts the main thread, never sees a
// half-made link.
std::atomic<PendingTemporary*> pendingHead{nullptr};

// How many InterruptsHeld live, and a signal that came meanwhile (0: none).
std::atomic<int> heldCount{0};
std::atomic<int> heldSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read by the signal handler");

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: unlink, sigaction and raise.
void Remove_pending_and_end(int signalNumber) {
  if (heldCount.load() > 0) {
    // A step that must not be cut in two is under way (in another thread,
    // since this one blocks the signals): it handles the signal when done.
    heldSignal.store(signalNumber);
    return;
  }
  for (PendingTemporary* p = pendingHead.load(); p != nullptr; p = p->next.load()) {
    ::unlink(p->cPath);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
  ::raise(signalNumber);
}

sigset_t Interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kInterruptSignals) sigaddset(&set, s);
  return set;
}

// The process's file-creation mask, read once: the temporaries are made
// with mode 0600 and then given the mode an ordinary creation would give.
mode_t Process_umask() {
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) {
        return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      }
    }
    const mode_t old = ::umask(022);
    ::umask(old);
    return old;
  }();
  return mask;
}

// Creates a new file under pattern (ending in "XXXXXX", replaced in place)
// exclusively and close-on-exec, with the mode of an ordinary creation.
// Returns its descriptor, or -1 with errno set.
int Create_unique(std::vector<char>& pattern) {
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) return -1;
  ::fchmod(descriptor, 0666 & ~Process_umask());
  return descriptor;
}

std::vector<char> Pattern(const std::string& text) {
  std::vector<char> pattern(text.begin(), text.end());
  pattern.push_back('\0');
  return pattern;
}

}  // namespace

void Keep_for_interrupt(PendingTemporary* entry) {
  entry->next.store(pendingHead.load());
  pendingHead.store(entry);
}

void Drop_from_interrupt(PendingTemporary* entry) {
  if (entry == nullptr) return;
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

InterruptsHeld::InterruptsHeld() {
  heldCount.fetch_add(1);
  const sigset_t set = Interrupt_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
}

InterruptsHeld::~InterruptsHeld() {
  const bool last = heldCount.fetch_sub(1) == 1;
  // A blocked signal is delivered here, once unblocked, if the mask before
  // let it through.
  ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  if (last) {
    const int signalNumber = heldSignal.exchange(0);
    if (signalNumber != 0) Remove_pending_and_end(signalNumber);
  }
}

DescriptorBuffer::DescriptorBuffer() : buffer_(1 << 16) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool DescriptorBuffer::drain() {
  const char* from = pbase();
  const char* const end = pptr();
  while (error_ == 0 && from < end) {
    const ssize_t written = ::write(descriptor_, from, static_cast<size_t>(end - from));
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (written == 0) {
      error_ = EIO;
    } else {
      from += written;
    }
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

OutputFile::OutputFile(const std::string& name, StageObserver& observer)
    : name_(name), observer_(observer), stream_(&buffer_) {
  pending_ = std::make_unique<PendingTemporary>();
  std::vector<char> pattern = Pattern(name + ".tmpXXXXXX");
  {
    // Made and registered in one step: an interrupt finds it on the list.
    InterruptsHeld held;
    errno = 0;
    descriptor_ = Create_unique(pattern);
    if (descriptor_ >= 0) {
      pending_->path = pattern.data();
      pending_->cPath = pending_->path.c_str();
      Keep_for_interrupt(pending_.get());
    }
  }
  if (descriptor_ < 0) {
    openError_ = errno ? errno : EIO;
    observer_.message("can not write " + name_ + ": " + std::strerror(openError_));
    stream_.setstate(std::ios::badbit);
    pending_.reset();
    return;
  }
  buffer_.attach(descriptor_);
}

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (pending_) {
    ::unlink(pending_->cPath);
    Drop_from_interrupt(pending_.get());
  }
}

void OutputFile::fail(int errnoValue) { buffer_.fail(errnoValue != 0 ? errnoValue : EIO); }

bool OutputFile::commit() {
  if (!is_open() || committed_) return false;
  committed_ = true;
  stream_.flush();
  buffer_.drain();
  int error = buffer_.error();
  if (error == 0 && !stream_) error = EIO;
  // Some file systems (network ones, quotas) report a failed write only
  // here. A descriptor that cannot be synced (EINVAL: not a file) is fine.
  if (error == 0 && ::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS) {
    error = errno;
  }
  if (::close(descriptor_) != 0 && error == 0 && errno != EINTR) error = errno;
  descriptor_ = -1;
  if (error != 0) {
    observer_.message("can not write " + name_ + ": " + std::strerror(error));
    return false;  // the destructor removes the temporary
  }
  if (OutputSet* set = Gathering_set()) {
    set->adopt(name_, std::move(pending_));
    return true;
  }
  errno = 0;
  if (std::rename(pending_->cPath, name_.c_str()) != 0) {
    observer_.message("can not write " + name_ + ": " + std::strerror(errno ? errno : EIO));
    return false;
  }
  Drop_from_interrupt(pending_.get());
  pending_.reset();
  return true;
}

int OutputFile::commit_locked() {
  if (!is_open() || committed_) {
    errno = is_open() ? EBADF : openError_;
    return -1;
  }
  committed_ = true;
  stream_.flush();
  buffer_.drain();
  int error = buffer_.error();
  if (error == 0 && !stream_) error = EIO;
  // Locked before it is linked: no other process can find the name unlocked.
  if (error == 0 && ::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) error = errno;
  if (error == 0 && ::link(pending_->cPath, name_.c_str()) != 0) error = errno;
  ::unlink(pending_->cPath);
  Drop_from_interrupt(pending_.get());
  pending_.reset();
  const int locked = descriptor_;
  descriptor_ = -1;
  if (error != 0) {
    ::close(locked);
    errno = error;
    return -1;
  }
  return locked;
}

bool Remove_temporaries_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = Remove_pending_and_end;
  // While one signal is handled the others wait, so the list is walked once.
  action.sa_mask = Interrupt_set();
  bool installed = true;
  for (const int signalNumber : kInterruptSignals) {
    struct sigaction before {};
    if (::sigaction(signalNumber, nullptr, &before) != 0) {
      installed = false;
      continue;
    }
    // Started under nohup: a closed terminal is not meant to end the run.
    if (signalNumber == SIGHUP && before.sa_handler == SIG_IGN) continue;
    installed = ::sigaction(signalNumber, &action, nullptr) == 0 && installed;
  }
  Process_umask();  // read while the process has one thread
  return installed;
}

int Probe_folder(const std::string& folder) {
  // A temporary never committed: removed when the probe ends, or by an
  // interrupt before.
  SilentObserver silent;
  const OutputFile probe(folder + "/.quillmark_probe", silent);
  return probe.is_open() ? 0 : probe.open_error();
}

}  // namespace qm
