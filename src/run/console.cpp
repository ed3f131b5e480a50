#include "run/console.h"

namespace qm {

void Console::pause() {
  out.flush();
  char c = 0;
  if (!(in >> c)) in.clear();
}

}  // namespace qm
