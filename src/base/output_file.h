// An output file written under a temporary name in the same folder and
// renamed when complete, so that a run stopped half-way never leaves a
// half-written file under the final name. The temporary name is the final
// name followed by ".tmp" and the process id; an interrupt removes it (see
// Remove_temporaries_on_interrupt).
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "base/console.h"

namespace qm {

struct PendingTemporary;  // a temporary file that an interrupt must remove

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
  std::unique_ptr<PendingTemporary> pending_;  // this file's entry among the temporaries to remove
};

// From now on SIGINT and SIGTERM first remove the temporary files of the
// output files still being written, then end the process by the same signal,
// so that Ctrl-C leaves neither a half-written file nor a stray temporary.
// Returns false when a handler could not be installed.
bool Remove_temporaries_on_interrupt();

}  // namespace qm
