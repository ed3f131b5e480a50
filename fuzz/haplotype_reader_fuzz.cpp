// Feeds arbitrary bytes to the haplotype data file reader through a file, and
// checks that what it reports agrees with the matrix it fills.
#include <cstdlib>
#include <sstream>

#include "fuzz_support.h"
#include "io/haplotype_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = qmfuzz::Scratch_folder() + "/input.hap.txt";
  qmfuzz::Write_bytes(path, data, size);

  std::istringstream in;
  qm::Console io(in, qmfuzz::Null_stream(), qmfuzz::Null_stream());
  qm::RowMatrix read;
  uint32_t m = 7, n = 7;
  if (!qm::ReadHaplotypeFile(path, read, m, n, io)) return 0;

  // Every haplotype row holds n alleles of 0 to 3 after cell 0, the run-code
  // rows exist, and the missing count is the count of cells coded 0 or 3.
  if (read.rows.size() < m || read.rows.size() < 4) std::abort();
  int64_t missing = 0;
  for (uint32_t r = 0; r < m; ++r) {
    if (read.rows[r].size() != n + 1ull) std::abort();
    for (uint32_t j = 1; j <= n; ++j) {
      const int32_t code = read.rows[r][j];
      if (code < 0 || code > 3) std::abort();
      if (code == 0 || code == 3) ++missing;
    }
  }
  if (read.rows[0][0] != missing) std::abort();
  return 0;
}
