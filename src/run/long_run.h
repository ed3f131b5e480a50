// The long-option face of the program, for users and pipelines: every
// setting from the command line with a documented default, no prompt and no
// pause, outputs named by --out PREFIX, progress on standard error, and the
// exit status of a pipeline tool.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qm {

// Exit statuses of the long-option face.
inline constexpr int kLongSuccess = 0;  // a complete run, also when no SNP passed the filter
inline constexpr int kLongFailure = 1;  // unreadable input, no partition, an output not written
// A usage error is kUsageError (2), from the option parser.

// Runs one analysis with the arguments (program name excluded). Standard
// output gets a short summary only; progress, warnings and failures go to
// err. stderrIsTerminal lets the progress line update in place.
int Run_long_options(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool stderrIsTerminal);

}  // namespace qm
