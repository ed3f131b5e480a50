/*
 * Sends the window method to a fill-in that works on the matrix itself, and any other method
 * through Fill_missing.
 */
#include "engine/fill_in_place.h"

#include "base/observed_streams.h"
#include "engine/stages.h"
#include "impute/window_fill.h"

namespace qm {

bool Fill_missing_in_place(AlleleMatrix& working, const FillParams& params,
                           const std::string& inputName, bool& filled, StageObserver& observer) {
  if (params.method != MissingMethod::kWindow) {
    // Source and target are separate arguments there, so the copy keeps the cells as read while
    // working is overwritten.
    const AlleleMatrix read = working;
    return Fill_missing(read, working, params, inputName, filled, observer);
  }
  // Cleared first, so a failed fill-in leaves it false.
  filled = false;
  if (!Fill_window_in_place(working, params.windowWidth, observer, params.threadCount)) {
    // The message Fill_missing gives for the same failure.
    ObservedStreams io(observer);
    io.err << "the missing alleles of " << inputName << " could not be filled: the run ends"
           << std::endl;
    return false;
  }
  filled = true;
  return true;
}

}  // namespace qm
