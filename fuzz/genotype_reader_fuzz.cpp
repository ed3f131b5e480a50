// Feeds arbitrary bytes to the genotype data file reader through a file, and
// checks the shape of the matrix it fills.
#include <cstdlib>
#include <sstream>

#include "base/console.h"
#include "fuzz_support.h"
#include "io/genotype_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = qmfuzz::Scratch_folder() + "/input.geno.txt";
  qmfuzz::Write_bytes(path, data, size);

  std::istringstream in;
  qm::Console io(in, qmfuzz::Null_stream(), qmfuzz::Null_stream());
  qm::ConsoleObserver told{io};
  qm::GenotypeData genotypes;
  if (!qm::ReadGenotypeFile(path, genotypes, told)) return 0;
  // Two rows per subject, each of codes 0 to 2; both alleles of a locus are
  // typed or both are missing; one table and one record per locus.
  const qm::AlleleMatrix& read = genotypes.alleles;
  if (read.haplotypeCount() != 2 * genotypes.subjectCount()) std::abort();
  if (genotypes.tables.size() != read.snpCount() || genotypes.snps.size() != read.snpCount()) std::abort();
  for (uint32_t r = 0; r < read.haplotypeCount(); ++r) {
    for (uint32_t j = 1; j <= read.snpCount(); ++j) {
      const uint8_t code = read.cell(r, j);
      if (code > 2) std::abort();
      if (r % 2 == 1 && (code == 0) != (read.cell(r - 1, j) == 0)) std::abort();
    }
  }
  return 0;
}
