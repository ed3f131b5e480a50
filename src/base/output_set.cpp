#include "base/output_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qm {

namespace {

OutputSet* gathering = nullptr;  // changed by the main thread only

// The lock file's text: the first line, the id of the process that made it;
// empty when it holds none.
std::string Lock_holder(int descriptor) {
  char text[32] = {};
  const ssize_t read = ::pread(descriptor, text, sizeof text - 1, 0);
  std::string holder(text, read > 0 ? static_cast<size_t>(read) : 0);
  const size_t end = holder.find_first_not_of("0123456789");
  if (end != std::string::npos) holder.resize(end);
  return holder;
}

// Whether the descriptor and the name are one file still (the name may have
// been removed and made anew by another run since it was opened).
bool Same_file(int descriptor, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

OutputSet* Gathering_set() { return gathering; }

OutputSet::OutputSet(std::ostream& err) : err_(err), previous_(gathering) { gathering = this; }

OutputSet::~OutputSet() {
  gathering = previous_;
  for (Gathered& file : gathered_) {
    ::unlink(file.temporary->cPath);
    Drop_from_interrupt(file.temporary.get());
  }
  if (lock_) {
    // Removed while still held, so that no other run takes a file on its way out.
    ::unlink(lock_->cPath);
    Drop_from_interrupt(lock_.get());
  }
  if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
}

bool OutputSet::lock(const std::string& prefix) {
  const std::string path = prefix + ".lock";
  // A few tries: each one that finds the lock file removed, made anew or
  // left by a run that ended starts again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    InterruptsHeld held;  // the lock file made and registered in one step
    int made = -1;
    int error = 0;
    {
      // The lock file's text is the id of this process.
      SilentObserver silent;
      OutputFile file(path, silent);
      file.stream() << ::getpid() << '\n';
      made = file.commit_locked();
      error = errno;
    }
    if (made >= 0) {
      lock_ = std::make_unique<PendingTemporary>();
      lock_->path = path;
      lock_->cPath = lock_->path.c_str();
      Keep_for_interrupt(lock_.get());
      lockDescriptor_ = made;
      return true;
    }
    int descriptor = -1;
    if (error == EEXIST) {
      descriptor = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      if (descriptor < 0 && errno == ENOENT) continue;
      error = errno;
    }
    if (descriptor < 0) {
      err_ << "quillmark: cannot make the lock file " << path << ": "
           << (error == ELOOP ? "it is a symbolic link" : std::strerror(error)) << std::endl;
      return false;
    }
    const std::string holder = Lock_holder(descriptor);
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      error = errno;
      ::close(descriptor);
      if (error == EWOULDBLOCK) {
        err_ << "quillmark: another run" << (holder.empty() ? "" : " (process " + holder + ")")
             << " is writing the files of " << prefix << " (it holds " << path
             << "): wait for it to end or choose another output prefix" << std::endl;
      } else {
        err_ << "quillmark: cannot lock " << path << ": " << std::strerror(error) << std::endl;
      }
      return false;
    }
    // Nobody holds it: a run that ended without removing it left it. Removed
    // while held (when it is still the file opened), then made anew.
    if (Same_file(descriptor, path)) {
      err_ << "quillmark: note: " << path << " was left by "
           << (holder.empty() ? std::string("a run") : "process " + holder)
           << " that no longer runs; taken over" << std::endl;
      ::unlink(path.c_str());
    }
    ::close(descriptor);
  }
  err_ << "quillmark: cannot take the lock file " << path
       << ": other runs keep removing and making it" << std::endl;
  return false;
}

void OutputSet::adopt(const std::string& name, std::unique_ptr<PendingTemporary> temporary) {
  for (Gathered& file : gathered_) {
    if (file.name != name) continue;
    // Written twice: the later file is the run's.
    ::unlink(file.temporary->cPath);
    Drop_from_interrupt(file.temporary.get());
    file.temporary = std::move(temporary);
    return;
  }
  gathered_.push_back(Gathered{name, std::move(temporary)});
}

bool OutputSet::commit(const std::vector<std::string>& members) {
  // A name held by a folder can not take a file: found before any rename, so
  // that a set which can not be written whole is not written in part.
  for (const Gathered& file : gathered_) {
    struct stat status {};
    if (::stat(file.name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      err_ << "can not write " << file.name << ": " << std::strerror(EISDIR) << std::endl;
      return false;
    }
  }
  bool renamed = true;
  std::vector<std::string> written;
  {
    InterruptsHeld held;
    size_t done = 0;
    for (; done < gathered_.size(); ++done) {
      Gathered& file = gathered_[done];
      errno = 0;
      if (std::rename(file.temporary->cPath, file.name.c_str()) != 0) {
        err_ << "can not write " << file.name << ": " << std::strerror(errno ? errno : EIO)
             << std::endl;
        renamed = false;
        break;
      }
      Drop_from_interrupt(file.temporary.get());
      written.push_back(file.name);
    }
    // The files renamed are the run's now; the others the destructor removes.
    gathered_.erase(gathered_.begin(), gathered_.begin() + static_cast<std::ptrdiff_t>(done));
    if (!renamed) return false;
  }
  for (const std::string& member : members) {
    if (std::find(written.begin(), written.end(), member) != written.end()) continue;
    if (::unlink(member.c_str()) != 0 && errno != ENOENT) {
      err_ << "quillmark: warning: " << member << " is from an earlier run and could not be "
           << "removed: " << std::strerror(errno) << std::endl;
    }
  }
  return true;
}

}  // namespace qm
