// The steps of a long run around its analysis, for the faces that run one
// without the command line (the Python module): the lists read before the
// input, the input itself, and every output file and the log written after.
#pragma once

#include <ostream>

#include "base/console.h"
#include "engine/analysis.h"
#include "run/long_options.h"
#include "run/run_log.h"

namespace qm {

// Reads the lists the options name (--include-tags, --exclude-tags,
// --evaluate, --populations) into in and checks that --blocks-from can be
// read. Returns true; false after a message naming the file on err.
bool Read_lists(const LongOptions& o, AnalysisInput& in, std::ostream& err);

// Reads the input the options name and keeps the listed populations'
// samples. Returns true; false after a message naming the file on err.
bool Read_analysis_input(const LongOptions& o, uint32_t threadCount, AnalysisInput& in,
                         Progress& progress, Console& io, std::ostream& err);

// Writes every output of the analysis under o.outPrefix but the log (the
// tables, the report, the PLINK block files, the LD picture, table and
// viewer, the phased VCF, as the options ask). Returns true; false after a
// message on err.
bool Write_long_outputs(const LongOptions& o, const AnalysisInput& in, AnalysisResult& a,
                        RunLog& log, Progress& progress, Console& io, std::ostream& err);

// Adds the # results and # summary sections to the log and writes it to
// o.outPrefix.log. Returns true; false after a message on io.err.
bool Write_long_log(const LongOptions& o, const AnalysisInput& in, const AnalysisResult& a,
                    double seconds, RunLog& log, Console& io);

}  // namespace qm
