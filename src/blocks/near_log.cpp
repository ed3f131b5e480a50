/*
 * Fills the lookup table that spares Near_log a division and a library logarithm per call.
 */
#include "blocks/near_log.h"

#include <cmath>

namespace qm {

const NearLogTable& Near_log_table() {
  static const NearLogTable table = [] {
    NearLogTable made;
    for (uint32_t i = 0; i < 256; ++i) {
      // Exact in binary: i = 0 gives 513/512.
      const double mid = 1.0 + (static_cast<double>(i) + 0.5) / 256.0;
      made.logMid[i] = std::log(mid);
      made.inverseMid[i] = 1.0 / mid;
    }
    return made;
  }();
  return table;
}

}  // namespace qm
