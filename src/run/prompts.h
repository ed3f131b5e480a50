// The prompts of the first interface: each asks for one setting that the
// command line left unset, at the point of the run where it is needed, and
// stores the answer in the settings. Every function returns false when the
// input ended before an answer came (the run then ends).
#pragma once

#include "base/console.h"
#include "run/settings.h"

namespace qm {

// Before reading: the input name (then "Input file is ..."), the data type,
// the block definition and, for a genotype file under definition 2 or 3, the
// order of partition and phasing.
bool Ask_reading_settings(RunSettings& run, Console& io);

// When the input has missing alleles: how to handle them and, for the window
// fill-in, the window width (an empty answer takes 1 and 10).
bool Ask_fill_settings(RunSettings& run, Console& io);

// Before the filter: the minor-allele threshold.
bool Ask_filter_settings(RunSettings& run, Console& io);

// Before the partition: the search, the block definition when still unset,
// the criterion and the thresholds of the chosen definition and criterion
// (an empty answer takes the default a prompt shows). Leaves the thresholds
// as the stages use them: the mean-|D'| threshold, Alpha and the tag
// threshold lowered by 1e-15 where a value equal to them must pass, the
// common threshold raised by 1e-15.
bool Ask_partition_settings(RunSettings& run, Console& io);

}  // namespace qm
