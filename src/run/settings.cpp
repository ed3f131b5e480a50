#include "run/settings.h"

namespace qm {

namespace {
RunSettings g_settings;
}

RunSettings& settings() { return g_settings; }

void Reset_settings() { g_settings = RunSettings{}; }

}  // namespace qm
