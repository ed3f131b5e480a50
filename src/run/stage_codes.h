// The prompting face's number codes and the typed settings of the stages,
// translated where the faces meet the engine: the prompting face's settings
// into the stages', and the stages' settings of a long-face run into the
// codes its report states.
#pragma once

#include "run/settings.h"
#include "engine/stage_settings.h"
#include "run/report.h"

namespace qm {

// The stage settings of the prompting face's settings, as far as its prompts
// have filled them: data type 1 a genotype file; block definitions 1
// coverage, 2 mean |D'|, 3 confidence limits, 4 four gametes; Gabriel order
// 1 blocks first, any other order phasing first; missing-allele methods 1
// window, 2 EM, any other code none; criteria 1 coverage, 2 diversity, 3 r
// square; search 2 greedy, any other code branch and bound. A code not yet
// asked takes the first of its choices: no stage reads it before it is asked.
StageSettings Stage_settings_of(const RunSettings& run);

// What the report of a long-face run states: the codes of the settings the
// stages took (PLINK's rule as confidence limits, capture as criterion 4 and
// no tags as 5).
ReportFacts Report_facts_of(const StageSettings& settings);

}  // namespace qm
