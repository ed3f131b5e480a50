// Our own text formats (haplotype and genotype files) read plain, gzipped or
// bgzipped alike: an input stream over htslib's BGZF reader, which detects
// the compression itself.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

struct BGZF;

namespace qm {

// The stream buffer: reads the decompressed text block by block. It can be
// rewound to the start (the file is opened again), which the readers that
// count the fields of the first line need; other seeks fail.
class CompressedTextBuffer : public std::streambuf {
 public:
  CompressedTextBuffer() = default;
  ~CompressedTextBuffer() override;
  CompressedTextBuffer(const CompressedTextBuffer&) = delete;
  CompressedTextBuffer& operator=(const CompressedTextBuffer&) = delete;

  // Opens the file. Returns false with a message naming it on err.
  bool open(const std::string& fileName, std::ostream& err);
  // True when a read or decompression error ended the text early.
  bool readFailed() const { return readFailed_; }

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  bool Reopen();
  void Close();

  std::string fileName_;
  BGZF* file_ = nullptr;
  std::vector<char> buffer_;
  uint64_t bufferStart_ = 0;  // offset in the text of the buffer's first character
  bool readFailed_ = false;
};

// An input stream over a CompressedTextBuffer.
class CompressedTextStream : public std::istream {
 public:
  CompressedTextStream() : std::istream(nullptr) { rdbuf(&buffer_); }
  // Opens the file; on failure the stream is failed and a message naming the
  // file is on err.
  bool open(const std::string& fileName, std::ostream& err);
  bool readFailed() const { return buffer_.readFailed(); }

 private:
  CompressedTextBuffer buffer_;
};

// Opens a text file, plain or compressed, for reading. Returns null after a
// message naming the file on err when it cannot be opened.
std::unique_ptr<CompressedTextStream> Open_text_input(const std::string& fileName,
                                                      std::ostream& err);

}  // namespace qm
