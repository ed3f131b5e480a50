// The names of the prompting face's output files, made from its settings.
#pragma once

#include <string>

#include "run/settings.h"

namespace qm {

// The input name after its last "/" or "\".
std::string Base_name(const std::string& inputName);

// The name of an output file: the result directory, at most the first 50
// characters of the base name and the extension; without a result directory,
// the input name and the extension.
std::string Output_name(const RunSettings& run, const std::string& extension);

}  // namespace qm
