// The command line: "!dir" names the result directory, and an option is "-",
// one upper-case letter and its value written right after the letter.
#pragma once

#include <string>
#include <vector>

#include "base/console.h"
#include "run/output_name.h"
#include "run/settings.h"

namespace qm {

// Refuses, with a message on the error stream naming the option, the first
// option value that begins with a number which does not fit its type (an
// integer outside 32 signed bits, a float beyond single precision). Returns
// true when every value fits.
bool Check_option_values(const std::vector<std::string>& args, Console& io);

// Reads every setting the arguments give, once: "!" (result directory, with
// a line naming it on io.out), -I, -T, -D, -G, -C, -F, -H, -L, -M, -S, -W, -A
// and -B. A code outside its range (-T, -D, -H) counts as not given; a later
// argument of the same letter wins.
void Read_command_line(const std::vector<std::string>& args, RunSettings& run, Console& io);

}  // namespace qm
