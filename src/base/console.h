// The console seam: every stage prints and pauses through a Console, so that a
// whole run can be driven in-process by tests as well as from a terminal.
#pragma once

#include <istream>
#include <ostream>

namespace qm {

class Console {
 public:
  Console(std::istream& in, std::ostream& out, std::ostream& err) : in(in), out(out), err(err) {}

  // Waits until the user types one non-blank character, so that the message
  // just printed can be read. At the end of the input the run goes on; a
  // console that does not wait returns at once.
  void pause();

  std::istream& in;    // prompts and pauses read from here
  std::ostream& out;   // progress, prompts and results
  std::ostream& err;   // error messages
  bool waits = true;   // false: pauses return at once (no one at the keyboard)
};

// Takes the blanks that follow on the current input line and, when nothing
// else follows, its line end; a further answer on the same line stays.
void Skip_blank_rest_of_line(std::istream& in);

}  // namespace qm
