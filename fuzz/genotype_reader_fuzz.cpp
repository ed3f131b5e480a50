// Feeds arbitrary bytes to the genotype data file reader through a file, and
// checks the shape of the matrix it fills.
#include <cstdlib>
#include <sstream>

#include "fuzz_support.h"
#include "io/genotype_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = qmfuzz::Scratch_folder() + "/input.geno.txt";
  qmfuzz::Write_bytes(path, data, size);

  std::istringstream in;
  qm::Console io(in, qmfuzz::Null_stream(), qmfuzz::Null_stream());
  qm::RowMatrix read;
  uint32_t m = 7, n = 7;
  if (!qm::ReadGenotypeFile(path, read, m, n, io)) return 0;

  // Two rows per subject, each of n codes 0 to 2 after cell 0; both alleles
  // of a locus are typed or both are missing.
  if (m % 2 != 0 || read.rows.size() < m || read.rows.size() < 4) std::abort();
  if (read.rows[0][0] != 0) std::abort();
  for (uint32_t r = 0; r < m; ++r) {
    if (read.rows[r].size() != n + 1ull) std::abort();
    for (uint32_t j = 1; j <= n; ++j) {
      const int32_t code = read.rows[r][j];
      if (code < 0 || code > 2) std::abort();
      if (r % 2 == 1 && (code == 0) != (read.rows[r - 1][j] == 0)) std::abort();
    }
  }
  return 0;
}
