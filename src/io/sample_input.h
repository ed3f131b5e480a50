// What the readers of the files users hold (VCF/BCF, PLINK binary and text)
// hand to a run: the kept samples, the records used with their allele matrix,
// the records passed over with the reason, and the counts of what was changed
// on the way in. Also the selection every such reader applies (chromosome,
// region, samples) and the pieces the readers share.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/allele_matrix.h"
#include "model/genotype_data.h"
#include "model/snp_record.h"

namespace qm {

// Why a record of the input is not used. The names are the status words of
// the per-SNP output table.
enum class SkipReason : uint8_t {
  kIndel = 0,         // an allele longer or shorter than one base
  kMultiallelic = 1,  // more than two alleles
  kSymbolic = 2,      // a symbolic allele (<DEL>, *, a breakend, a single breakend .A or A.)
  kNoGenotype = 3,    // the record carries no GT field
  kMonomorphic = 4,   // fewer than two alleles among the kept samples' calls
  kDuplicate = 5,     // the same position and alleles, or the same name, as a record kept before it
  kMnp = 6,           // alleles of one length above one base (REF AC, ALT GT): several SNPs in one
  kExcluded = 7,      // a negative position in a .bim or .map, PLINK's mark of a variant left out
};
inline constexpr size_t kSkipReasonCount = 8;

// "indel", "multiallelic", "symbolic", "no-gt", "monomorphic", "duplicate",
// "mnp" or "excluded".
const char* Skip_reason_name(SkipReason reason);

struct SkippedRecord {
  uint32_t recordNumber = 0;  // 1-based number among the records read
  std::string name;           // record name; empty when the input gives none
  std::string chromosome;     // chromosome as the input writes it
  int64_t position = 0;       // 1-based base-pair position
  std::string allele1;        // first allele's text (VCF REF); empty when unknown
  std::string allele2;        // second allele's text; all of them, comma-separated, when more
  SkipReason reason = SkipReason::kIndel;  // why it is not used
};

struct SampleInput {
  std::vector<std::string> sampleIds;     // kept sample identifiers, in input order
  SnpRecords snps;                        // records used, in input order (alleles: 1 = first, 2 = second)
  std::vector<uint32_t> snpRecordNumbers; // snpRecordNumbers[j]: 1-based record number of snps[j]
  AlleleMatrix alleles;                   // rows 2k, 2k+1 for sample k; column j + 1 for snps[j]; codes 0, 1, 2
  bool phased = false;                    // true: rows are haplotypes (first haplotype first); false: unordered genotype alleles
  std::vector<uint8_t> samplePhased;      // per kept sample, when the reader knows: 1 when none of its calls is an unphased heterozygote; empty otherwise
  std::vector<SkippedRecord> skipped;     // records read but not used, in input order
  uint32_t recordsRead = 0;               // records inside the chromosome and region selection
  std::array<uint32_t, kSkipReasonCount> skippedByReason{};  // skipped records counted by SkipReason
  uint64_t haploidCalls = 0;              // non-missing calls of one allele, kept as one haplotype (first row; second row missing)
  uint64_t halfMissingCalls = 0;          // calls with one allele missing, set missing in full
  uint64_t otherPloidyCalls = 0;          // calls of more than two alleles, set missing
  uint64_t badAlleleCalls = 0;            // calls naming an allele the record does not have, set missing
  uint64_t missingCells = 0;              // cells of the matrix left missing (code 0)
  std::vector<std::string> unknownSamples;  // identifiers of the samples file absent from the input
  std::string reorderedList;              // the variant list whose records were put in position order (it was not sorted); empty when none was
  std::vector<std::string> warnings;      // what the reader warns of without stopping (a stale index), one sentence each
};

// A stretch of one chromosome, both ends included, 1-based.
struct Region {
  std::string chromosome;  // chromosome name as the input writes it
  int64_t from = 1;        // first position kept
  int64_t to = std::numeric_limits<int64_t>::max();  // last position kept
};

// The selection the readers apply; every field may be left empty.
struct InputSelection {
  std::string chromosome;   // keep records of this chromosome only (--chr)
  std::string region;       // keep records in CHR, CHR:FROM-TO or CHR:FROM- (--region)
  std::string samplesFile;  // keep the samples named in this file, one a line (--samples)
};

// Parses CHR, CHR:FROM-TO or CHR:FROM- (thousands separators ',' allowed,
// 1 <= FROM <= TO). Returns false with a message naming the text otherwise.
bool Parse_region(const std::string& text, Region& region, std::ostream& err);

// The record filter of a selection, made once the region text is parsed.
struct RecordFilter {
  bool byChromosome = false;  // a chromosome is required
  std::string chromosome;     // the required chromosome (--chr, or the region's)
  bool byRegion = false;      // a region is required
  Region region;              // the region when byRegion
  bool conflicting = false;   // --chr and --region name different chromosomes: nothing passes
  bool active() const { return byChromosome || byRegion; }
  bool passes(std::string_view chromosomeName, int64_t position) const;
  // The selection in words for messages: "chromosome 22", "region 22:1-100".
  std::string describe() const;
};

// Makes the filter of a selection. Returns false with a message when the
// region text is malformed.
bool Make_record_filter(const InputSelection& selection, RecordFilter& filter,
                        std::ostream& err);

// Reads a samples file: one identifier a line, surrounding blanks, blank
// lines and lines starting with '#' (comments, a header) ignored, as in the
// other lists the program reads. Returns false with a message naming the file when it cannot
// be read or names nobody.
bool Read_sample_list(const std::string& fileName, std::vector<std::string>& identifiers,
                      std::ostream& err);

// Which input samples a run keeps: all when no samples file is given, else
// those the file names, in the input's order. keep[i] tells for input sample
// i; kept and unknown are filled in the result. Returns false with a message
// naming both files when the samples file names no sample of the input.
bool Choose_samples(const std::vector<std::string>& inputIds, const InputSelection& selection,
                    const std::string& inputName, std::vector<bool>& keep, SampleInput& result,
                    std::ostream& err);

// True for an allele that names no bases: *, <ID>, a breakend (with [ or ])
// or a single breakend (.A, A.).
bool Is_symbolic_allele(std::string_view allele);

// True for the placeholder a variant caller writes for any allele it did not
// see: <*> or <NON_REF>.
bool Is_unseen_allele_placeholder(std::string_view allele);

// Why a pair of allele texts is no single-base SNP, or false when it is one.
// Symbolic alleles are checked first, then a missing second allele
// (monomorphic), then the length of both (mnp when both are one length above
// one base, else indel).
bool Allele_pair_skip(std::string_view allele1, std::string_view allele2, SkipReason& reason);

// Appends a record to the result as used when its codes show both alleles
// and returns true, else appends it as skipped monomorphic and returns false.
// codes holds 2 x kept samples cells.
bool Add_record(SampleInput& result, uint32_t recordNumber, SnpRecord record,
                const std::vector<uint8_t>& codes);

// Appends a record to the result as skipped for the reason.
void Add_skipped(SampleInput& result, uint32_t recordNumber, const SnpRecord& record,
                 SkipReason reason);

// Genotype data for the phasing stages from an input whose rows are genotype
// alleles (also usable on phased input, whose phase is then forgotten): the
// identifiers, the matrix, the records and numeric allele tables.
GenotypeData To_genotype_data(SampleInput input);

}  // namespace qm
