#include "run/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qm {

OutputFile::OutputFile(const std::string& name, Console& io)
    : name_(name), temporaryName_(name + ".tmp" + std::to_string(::getpid())), io_(io) {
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

}  // namespace qm
