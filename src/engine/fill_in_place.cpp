#include "engine/fill_in_place.h"

#include "base/stage_observer.h"
#include "engine/stages.h"
#include "impute/window_fill.h"

namespace qm {

bool Fill_missing_in_place(AlleleMatrix& working, const FillParams& params,
                           const std::string& inputName, bool& filled, Console& io) {
  if (params.method != 1) {
    const AlleleMatrix read = working;
    return Fill_missing(read, working, params, inputName, filled, io);
  }
  filled = false;
  ConsoleObserver observer(io);
  if (!Fill_window_in_place(working, params.windowWidth, observer, params.threadCount)) {
    // The message Fill_missing gives for the same failure.
    io.err << "the missing alleles of " << inputName << " could not be filled: the run ends"
           << std::endl;
    return false;
  }
  filled = true;
  return true;
}

}  // namespace qm
