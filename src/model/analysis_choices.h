// The choices an analysis makes, typed: the block definition, the tag
// criterion and search, the order of blocks and phasing, the fill-in of
// missing alleles and the whole-sample phasing. Both faces name them: the
// long face by its option words, the prompting face by translating its
// number codes once, where it reads them.
#pragma once

#include <cstdint>

namespace qm {

enum class InputFormat : uint8_t {
  kNone = 0,       // no input named
  kVcf,            // --vcf FILE: VCF or BCF, plain or bgzipped
  kPlinkBinary,    // --bfile PREFIX: PREFIX.bed, .bim, .fam
  kPlinkText,      // --ped PREFIX: PREFIX.ped, .map
  kHaplotypeText,  // --hap FILE: our haplotype data file, plain or compressed
  kGenotypeText,   // --geno FILE: our genotype data file, plain or compressed
};
// PLINK's rule finds its own blocks (src/blocks/plink_blocks.h); every other
// definition is an entry of the block definitions' table.
enum class BlockDefinition : uint8_t { kGabriel, kFourGamete, kMeanDprime, kCoverage, kPlink };
// The pairwise tagger replaces the blocks' tags once they are cut, so the
// blocks' own searches never run under it; capture and none tag no block
// one by one either.
enum class TagCriterion : uint8_t { kCoverage, kDiversity, kRSquare, kPairwise, kCapture, kNone };
enum class TagSearch : uint8_t { kExact, kGreedy };
enum class PhaseOrder : uint8_t { kBlocksFirst, kWholeFirst };
// kNone is the prompting face's only: its codes other than 1 and 2 leave
// the missing alleles in place.
enum class MissingMethod : uint8_t { kWindow, kEm, kNone };
enum class PhaseMethod : uint8_t { kLigate, kWhole, kHmm };

}  // namespace qm
