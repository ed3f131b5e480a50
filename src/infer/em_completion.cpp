// EM completion of missing alleles in haplotype rows, written to a file and
// into the working matrix.
#include "infer/em_completion.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <vector>

#include "base/observed_streams.h"
#include "infer/em_engine.h"
#include "infer/inference_output.h"
#include "base/format.h"
#include "base/output_file.h"

namespace qm {

namespace {

// Memory budget of the capacity estimate, in MB, and what each locus adds.
constexpr double kCompletionBudgetMb = 500.0;
// Capacity_estimate multiplies this by the locus count and takes the product off the budget before
// dividing by the slot size: 1,000 loci take off 3,000 bytes.
constexpr double kCompletionBytesPerLocus = 3.0;


// True when the two matrices have the same shape.
bool Shapes_agree(const AlleleMatrix& read, const AlleleMatrix& working) {
  // The last test is a range limit, not a comparison: InstanceStore keeps its locus count as
  // int32_t, so two equal shapes with more SNPs than that holds also give false.
  return read.haplotypeCount() == working.haplotypeCount() &&
         read.snpCount() == working.snpCount() &&
         read.snpCount() <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
}

}  // namespace

// Turns every row into a pair of identical instances, lets Phase_loci split and weigh the
// completions, has WriteCompletions choose one per row, and copies the choices back. The working
// matrix is touched only in the last loop, after every check has passed, so each earlier return
// leaves it as it was.
bool Handle_missing2(const AlleleMatrix& read, AlleleMatrix& working,
                     const std::string& outputName, StageObserver& observer) {
  ObservedStreams io(observer);
  io.out << "Applying EM to handle missing data!" << std::endl;
  const uint32_t m = read.haplotypeCount();
  const uint32_t n = read.snpCount();
  if (!Shapes_agree(read, working)) {
    io.err << "wrong in Handle_missing2!" << std::endl;
    return false;
  }
  if (std::time(nullptr) == static_cast<std::time_t>(-1)) {
    io.out << ": time not available. Program needs time to generate random seed." << std::endl;
  }

  InstanceStore store;
  store.locusCount = static_cast<int32_t>(n);
  // An estimate to start from, not a hard ceiling: a locus step that needs more slots raises
  // capacity.
  store.capacity =
      Capacity_estimate(kCompletionBudgetMb, store.locusCount, kCompletionBytesPerLocus);
  io.out << Format("Maximum memory usage            : %10.1f Mb", kCompletionBudgetMb) << std::endl;
  io.out << Format("Maximum haplotype instances     : %10llu",
                   static_cast<unsigned long long>(store.capacity))
         << std::endl;

  // Every locus prints as a digit, so a 3 comes back as "3".
  const std::vector<AlleleTable> tables(n, AlleleTable{kCodingNumeric, 0, 0});

  // One pseudo-subject per row, carried as two identical instances.
  store.subjectOrdered.reserve(2 * static_cast<size_t>(m));
  // One buffer serves all rows, since New_instance copies the codes out of it.
  std::vector<int8_t> alleles(n);
  for (uint32_t r = 0; r < m; ++r) {
    for (uint32_t j = 0; j < n; ++j) alleles[j] = static_cast<int8_t>(read.cell(r, j + 1));
    // The shared key r + 1 makes the two instances one subject, and the engine accepts only an
    // even instance count. The frequency of 0.0 is a placeholder that the first M step replaces. A
    // row 1 0 2 becomes the pairs 1 1 2 and 1 2 2, weighted at that locus by the frequencies of
    // alleles 1 and 2.
    store.subjectOrdered.push_back(New_instance(r + 1, 0.0, 1.0, alleles.data(), n));
    store.subjectOrdered.push_back(New_instance(r + 1, 0.0, 1.0, alleles.data(), n));
  }

  if (store.locusCount >= kCullInterval) {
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

  // Haploid mode gives a missing allele two completions, not the phasings of a missing genotype.
  // Splitting and culling change the number of instances, so afterwards row r is no longer at
  // positions 2r and 2r + 1.
  if (!Phase_loci(store, LocusKind::kHaploid)) {
    io.err << "Insufficient memory" << std::endl;
    return false;
  }

  io.out << std::endl;
  OutputFile file(outputName, observer);
  if (!file.is_open()) {
    io.err << "Error opening output file" << std::endl;
    return false;
  }
  std::vector<size_t> choice;
  const size_t written =
      WriteCompletions(file.stream(), n, tables, store.subjectOrdered, 1.0, choice);
  // Committed before the working matrix changes, so a failed write leaves the matrix as it was.
  if (!file.commit()) {
    io.err << "Error writing output file" << std::endl;
    return false;
  }
  io.out << Format(
                "%zu possible estimated haplotypes to %u input haplotypes with missing data "
                "written to output file %s",
                written, m, outputName.c_str())
         << std::endl;

  // Guards the indexing of choice below. The file is already committed here, so it remains even
  // when this returns false.
  if (written != m || choice.size() != m) {
    io.out << "\nwrong in Handle_missing2!" << std::endl;
    return false;
  }
  for (uint32_t r = 0; r < m; ++r) {
    // choice[r] is a position in subjectOrdered, not a row number.
    const HaplotypeInstance& chosen = *store.subjectOrdered[choice[r]];
    for (uint32_t j = 0; j < n; ++j) working.set(r, j + 1, static_cast<uint8_t>(chosen.alleles[j]));
  }
  return true;
}

}  // namespace qm
