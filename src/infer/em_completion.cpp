// EM completion of missing alleles in haplotype rows, written to a file and
// into the working matrix.
#include "infer/em_completion.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <vector>

#include "infer/em_engine.h"
#include "io/genotype_file.h"
#include "io/inference_output.h"
#include "run/format.h"
#include "run/output_file.h"

namespace qm {

namespace {

// Memory budget of the capacity estimate, in MB, and what each locus adds.
constexpr double kCompletionBudgetMb = 500.0;
constexpr double kCompletionBytesPerLocus = 3.0;


// True when rows 0..m-1 of both matrices have SNP columns 1..n.
bool Rows_fit(const RowMatrix& read, const RowMatrix& working, uint32_t m, uint32_t n) {
  if (n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return false;
  if (m > read.rows.size() || m > working.rows.size()) return false;
  for (uint32_t r = 0; r < m; ++r) {
    if (read.rows[r].size() <= n || working.rows[r].size() <= n) return false;
  }
  return true;
}

}  // namespace

bool Handle_missing2(const RowMatrix& read, RowMatrix& working, const RowWeights& /*weights*/,
                     uint32_t m, uint32_t n, const std::string& outputName, Console& io) {
  io.out << "Applying EM to handle missing data!" << std::endl;
  EngineLoci& loci = engineLoci();
  loci.locusCount = 0;
  if (!Rows_fit(read, working, m, n)) {
    io.err << "wrong in Handle_missing2!" << std::endl;
    return false;
  }
  if (std::time(nullptr) == static_cast<std::time_t>(-1)) {
    io.out << ": time not available. Program needs time to generate random seed." << std::endl;
  }

  loci.locusCount = static_cast<int32_t>(n);
  InstanceStore store;
  store.capacity =
      Capacity_estimate(kCompletionBudgetMb, loci.locusCount, kCompletionBytesPerLocus);
  io.out << Format("Maximum memory usage            : %10.1f Mb", kCompletionBudgetMb) << std::endl;
  io.out << Format("Maximum haplotype instances     : %10llu",
                   static_cast<unsigned long long>(store.capacity))
         << std::endl;

  // Every locus prints as a digit, so a 3 comes back as "3".
  const std::vector<AlleleTable> tables(n, AlleleTable{kCodingNumeric, 0, 0});

  // One pseudo-subject per row, carried as two identical instances.
  store.subjectOrdered.reserve(2 * static_cast<size_t>(m));
  std::vector<int8_t> alleles(n);
  for (uint32_t r = 0; r < m; ++r) {
    for (uint32_t j = 0; j < n; ++j) alleles[j] = static_cast<int8_t>(read.rows[r][j + 1]);
    store.subjectOrdered.push_back(New_instance(r + 1, 0.0, 1.0, alleles.data()));
    store.subjectOrdered.push_back(New_instance(r + 1, 0.0, 1.0, alleles.data()));
  }

  if (loci.locusCount >= kCullInterval) {
    io.out << Format("\nRare haplotype assignments are culled every %d loci", kCullInterval)
           << std::endl;
    io.out << "Thresholds for trimming" << std::endl;
    io.out << Format("\tPrior probability       : %10.2g", kPriorTrim) << std::endl;
    io.out << Format("\tPosterior probability   : %10.2g", kPosteriorTrim) << std::endl;
  }
  io.out << "\nEM convergence criteria" << std::endl;
  io.out << Format("\tMaximum iterations      : %10d", kMaxEmIterations) << std::endl;
  io.out << Format("\tTolerated LLH change    : %10.2g", kLlhTolerance) << std::endl;
  io.out << Format("Haplotype estimation output to : %10s", outputName.c_str()) << std::endl;

  loci.phasedCount = 0;
  if (!Phase_loci(store, LocusKind::kHaploid)) {
    io.err << "Insufficient memory" << std::endl;
    return false;
  }

  io.out << std::endl;
  OutputFile file(outputName, io);
  if (!file.is_open()) {
    io.err << "Error opening output file" << std::endl;
    return false;
  }
  std::vector<size_t> choice;
  const size_t written =
      WriteCompletions(file.stream(), n, tables, store.subjectOrdered, 1.0, choice);
  if (!file.commit()) {
    io.err << "Error writing output file" << std::endl;
    return false;
  }
  io.out << Format(
                "%zu possible estimated haplotypes to %u input haplotypes with missing data "
                "written to output file %s",
                written, m, outputName.c_str())
         << std::endl;

  if (written != m || choice.size() != m) {
    io.out << "\nwrong in Handle_missing2!" << std::endl;
    return false;
  }
  for (uint32_t r = 0; r < m; ++r) {
    const HaplotypeInstance& chosen = *store.subjectOrdered[choice[r]];
    for (uint32_t j = 0; j < n; ++j) working.rows[r][j + 1] = chosen.alleles[j];
  }
  loci.locusCount = 0;
  return true;
}

}  // namespace qm
