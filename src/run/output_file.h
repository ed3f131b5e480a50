// An output file written under a temporary name in the same folder and
// renamed when complete, so that a run stopped half-way never leaves a
// half-written file under the final name.
#pragma once

#include <fstream>
#include <string>

#include "run/console.h"

namespace qm {

class OutputFile {
 public:
  // Opens the temporary file. On failure reports the name and the reason on
  // the error stream; is_open() is then false and writes go nowhere.
  OutputFile(const std::string& name, Console& io);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return stream_.is_open(); }
  std::ofstream& stream() { return stream_; }

  // Closes the file and gives it its final name, replacing an older file.
  // Returns false (after a message) when writing or renaming failed.
  bool commit();

 private:
  std::string name_;
  std::string temporaryName_;
  std::ofstream stream_;
  Console& io_;
  bool committed_ = false;
};

}  // namespace qm
