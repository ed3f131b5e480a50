// What a run over several populations (--populations) says of them: each
// population's capture SNP by SNP, the log's populations section, and the
// tables PREFIX.populations.tsv (block by population) and
// PREFIX.population_snps.tsv (SNP by population).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/stage_observer.h"
#include "capture/snp_capture.h"
#include "model/run_result.h"
#include "engine/capture_report.h"
#include "engine/analysis_settings.h"
#include "engine/population_panel.h"

namespace qm {

// Per view: the capture of each of its columns by the result's tags common
// there, at --capture-r2 within --capture-kb, on its own rows.
std::vector<std::vector<SnpCapture>> Population_snp_capture(
    const std::vector<PopulationView>& views, const RunResult& result, bool phasedInBlocks,
    uint32_t threadCount, const EngineSettings& o);

// The log's "# populations" section: per population its samples, SNPs
// common there, blocks whose tags reach the threshold there, and the share
// of its common SNPs captured.
std::vector<std::string> Population_log_lines(const std::vector<PopulationView>& views,
                                              const PopulationPanel& panel,
                                              const std::vector<std::vector<SnpCapture>>& capture,
                                              const RunResult& result, const EngineSettings& o);

// Writes PREFIX.populations.tsv and PREFIX.population_snps.tsv. Returns
// false after a message naming the file on io.err when one can not be
// written.
bool Write_population_tables(const std::string& prefix, const std::vector<PopulationView>& views,
                             const PopulationPanel& panel,
                             const std::vector<std::vector<SnpCapture>>& capture,
                             const RunResult& result, const SnpRecords& keptNamed, StageObserver& observer);

}  // namespace qm
