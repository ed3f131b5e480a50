#include "io/compressed_text.h"

#include <htslib/bgzf.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace {
constexpr size_t kBufferBytes = 1 << 16;  // one BGZF block holds at most 64 KiB of text
}  // namespace

CompressedTextBuffer::~CompressedTextBuffer() { Close(); }

void CompressedTextBuffer::Close() {
  if (file_ != nullptr) bgzf_close(file_);
  file_ = nullptr;
}

bool CompressedTextBuffer::Reopen() {
  Close();
  file_ = bgzf_open(fileName_.c_str(), "r");
  buffer_.assign(kBufferBytes, '\0');
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  bufferStart_ = 0;
  readFailed_ = false;
  return file_ != nullptr;
}

bool CompressedTextBuffer::open(const std::string& fileName, std::ostream& err) {
  fileName_ = fileName;
  errno = 0;
  if (!Reopen()) {
    err << "can not open " << fileName << ": " << std::strerror(errno ? errno : ENOENT)
        << std::endl;
    return false;
  }
  return true;
}

CompressedTextBuffer::int_type CompressedTextBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (file_ == nullptr) return traits_type::eof();
  bufferStart_ += static_cast<uint64_t>(egptr() - eback());
  const ssize_t got = bgzf_read(file_, buffer_.data(), buffer_.size());
  if (got < 0) readFailed_ = true;
  if (got <= 0) {
    setg(buffer_.data(), buffer_.data(), buffer_.data());
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  return traits_type::to_int_type(*gptr());
}

CompressedTextBuffer::pos_type CompressedTextBuffer::seekoff(off_type offset,
                                                             std::ios_base::seekdir direction,
                                                             std::ios_base::openmode which) {
  const off_type current = static_cast<off_type>(bufferStart_ + (gptr() - eback()));
  if (direction == std::ios_base::cur) return seekpos(pos_type(current + offset), which);
  if (direction == std::ios_base::beg) return seekpos(pos_type(offset), which);
  return pos_type(off_type(-1));
}

CompressedTextBuffer::pos_type CompressedTextBuffer::seekpos(pos_type position,
                                                             std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0 || fileName_.empty()) return pos_type(off_type(-1));
  const off_type current = static_cast<off_type>(bufferStart_ + (gptr() - eback()));
  const off_type wanted = static_cast<off_type>(position);
  if (wanted == current) return position;
  // Back within the buffer still held.
  if (wanted >= static_cast<off_type>(bufferStart_) && wanted < current) {
    setg(eback(), eback() + (wanted - static_cast<off_type>(bufferStart_)), egptr());
    return position;
  }
  if (wanted == 0) return Reopen() ? position : pos_type(off_type(-1));
  return pos_type(off_type(-1));
}

bool CompressedTextStream::open(const std::string& fileName, std::ostream& err) {
  if (!buffer_.open(fileName, err)) {
    setstate(std::ios_base::failbit);
    return false;
  }
  clear();
  return true;
}

std::unique_ptr<CompressedTextStream> Open_text_input(const std::string& fileName,
                                                      std::ostream& err) {
  auto stream = std::make_unique<CompressedTextStream>();
  if (!stream->open(fileName, err)) return nullptr;
  return stream;
}

}  // namespace qm
