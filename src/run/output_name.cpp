#include "run/output_name.h"

namespace qm {

std::string Base_name(const std::string& inputName) {
  const size_t slash = inputName.find_last_of("/\\");
  return slash == std::string::npos ? inputName : inputName.substr(slash + 1);
}

std::string Output_name(const RunSettings& run, const std::string& extension) {
  if (run.hasResultDir) return run.resultDir + Base_name(run.inputName).substr(0, 50) + extension;
  return run.inputName + extension;
}

}  // namespace qm
