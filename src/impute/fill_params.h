// What the fill-in of missing alleles needs to know of a run's settings.
#pragma once

#include <cstdint>
#include <string>

#include "model/analysis_choices.h"

namespace qm {

struct FillParams {
  MissingMethod method = MissingMethod::kWindow;  // window fill-in, EM completion, or none (alleles left missing)
  int32_t windowWidth = 10;    // window of the fill-in (method 1)
  std::string completionFile;  // file the EM completion writes its rows to (method 2)
  uint32_t threadCount = 1;    // threads making the window estimates side by side (the same alleles for any count)
};

}  // namespace qm
