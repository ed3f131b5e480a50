#include "run/driver.h"

namespace qm {

int Run_quillmark(int, char**, Console& console) {
  console.err << "not built yet" << std::endl;
  return 0;
}

}  // namespace qm
