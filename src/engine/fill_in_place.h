// The long face's fill-in of missing alleles made in the working matrix
// itself: the window fill-in keeps a second copy of the read cells only near
// the run of columns it fills, where a copy of the whole matrix as read would
// hold the input twice.
#pragma once

#include <string>

#include "base/stage_observer.h"
#include "impute/fill_params.h"
#include "model/allele_matrix.h"

namespace qm {

// Fills the missing alleles of working by params (the window fill-in in
// place; the EM completion, which reads the whole matrix as read, from a
// copy, as Fill_missing does). Returns true with filled set when it ran;
// false after the message naming inputName (to observer) when the fill-in
// failed.
bool Fill_missing_in_place(AlleleMatrix& working, const FillParams& params,
                           const std::string& inputName, bool& filled, StageObserver& observer);

}  // namespace qm
