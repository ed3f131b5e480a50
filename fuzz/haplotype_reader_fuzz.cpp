// Feeds arbitrary bytes to the haplotype data file reader through a file, and
// checks that what it reports agrees with the matrix it fills.
#include <cstdlib>
#include <sstream>

#include "base/console.h"
#include "fuzz_support.h"
#include "io/haplotype_file.h"
#include "model/distinct_haplotypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = qmfuzz::Scratch_folder() + "/input.hap.txt";
  qmfuzz::Write_bytes(path, data, size);

  std::istringstream in;
  qm::Console io(in, qmfuzz::Null_stream(), qmfuzz::Null_stream());
  qm::ConsoleObserver told{io};
  qm::AlleleMatrix read;
  qm::SnpRecords snps;
  if (!qm::ReadHaplotypeFile(path, read, snps, told)) return 0;
  // One record per SNP, and the summary's missing count is the count of
  // cells coded 0 or 3.
  if (snps.size() != read.snpCount()) std::abort();
  uint64_t missing = 0;
  for (uint32_t r = 0; r < read.haplotypeCount(); ++r) {
    for (uint32_t j = 1; j <= read.snpCount(); ++j) {
      const uint8_t code = read.cell(r, j);
      if (code == 0 || code == 3) ++missing;
    }
  }
  if (qm::Count_missing(read) != missing) std::abort();
  return 0;
}
