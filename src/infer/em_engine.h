// The EM haplotype engine: per-subject candidate phasings (assignments) of
// haplotype instances, extended one locus at a time, with EM to convergence
// after every locus and periodic culling of improbable assignments.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

// One haplotype of one candidate phasing of one subject.
struct HaplotypeInstance {
  uint64_t subjectKey = 0;      // equal in all instances of a subject, different between subjects
  double frequency = 0.0;       // estimated frequency of the haplotype over alleles 0..P-1
  double weight = 1.0;          // posterior probability of the assignment it belongs to
  std::vector<int8_t> alleles;  // L allele codes; 0..P-1 phased, P.. as loaded
};

using InstancePtr = std::unique_ptr<HaplotypeInstance>;

// The run-wide locus counters shared by every engine operation of a run.
struct EngineLoci {
  int32_t locusCount = 0;   // L: loci of the current run, alleles per instance
  int32_t phasedCount = 0;  // P: loci 0..P-1 of every instance are phased
};
EngineLoci& engineLoci();

// Engine constants; none is read from the user.
inline constexpr double kPosteriorTrim = 0.001;     // assignments below this posterior are culled
inline constexpr double kPriorTrim = 0.0;           // frequencies below this are set to 0
inline constexpr int32_t kCullInterval = 5;         // loci between culling passes
inline constexpr int32_t kMaxEmIterations = 100;    // EM iterations per locus at most
inline constexpr double kLlhTolerance = 0.0001;     // log-likelihood change that ends EM
inline constexpr double kMemoryReserveMb = 0.5;     // kept out of the memory budget
inline constexpr double kBytesPerSlot = 44.0;       // capacity estimate: bytes per instance slot
inline constexpr double kUntypedAllele2 = 0.5;      // allele-2 frequency of an untyped locus
inline constexpr double kSurvivalBonus = 1e14;      // keeps a subject's first assignment alive

// Instance store: the subject-ordered array owns the instances, two per
// assignment (positions 2k and 2k+1); the haplotype-sorted array is a sorted
// copy of its references, rebuilt before every use.
struct InstanceStore {
  std::vector<InstancePtr> subjectOrdered;         // owner; count n = size(), always even
  std::vector<HaplotypeInstance*> haplotypeSorted; // sorted by Compare_prefix
  uint64_t capacity = 0;                           // slots planned; grows when a locus needs more
};

// Capacity from a memory budget in MB: ((M - 0.5) * 1e6 - L * bytesPerLocus) / 44,
// truncated toward zero (0 when negative).
uint64_t Capacity_estimate(double budgetMb, int32_t locusCount, double bytesPerLocus);

// A new instance with L allele codes copied from source, or all 0 without one.
InstancePtr New_instance(uint64_t subjectKey, double frequency, double weight,
                         const int8_t* source);
InstancePtr Clone_instance(const HaplotypeInstance& instance);

// Alleles 0..P-1 compared as signed values: -1, 0 or +1.
int Compare_prefix(const HaplotypeInstance& a, const HaplotypeInstance& b);
// -1 when a's frequency is larger, +1 when smaller, 0 when equal.
int Compare_freq(const HaplotypeInstance& a, const HaplotypeInstance& b);

// How a locus extends the assignments.
enum class LocusKind {
  kGenotype,  // genotype pairs (Add_locus)
  kHaploid,   // single haplotypes with missing alleles (Add_locus_haploid)
};

// Phases loci P..L-1: for each, Add_locus (the store grows when it needs more
// slots than planned), sort, EM to convergence and a culling pass every
// kCullInterval loci. Returns false when memory runs out.
bool Phase_loci(InstanceStore& store, LocusKind kind);

// The closing step: sorts again, estimates the frequencies once more and
// returns the first instance of each distinct haplotype, largest frequency
// first (equal frequencies in haplotype order).
std::vector<HaplotypeInstance*> Distinct_by_frequency(InstanceStore& store);

}  // namespace qm
