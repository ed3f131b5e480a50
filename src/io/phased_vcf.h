// The phase a run made, as a bgzipped VCF that other tools read: one record
// per SNP, the subjects as samples in input order, GT with "|".
#pragma once

#include <span>
#include <string>

#include "model/allele_matrix.h"
#include "model/snp_record.h"
#include "base/stage_observer.h"

namespace qm {

// Writes fileName (normally PREFIX.phased.vcf.gz) as BGZF-compressed VCF 4.2:
// column j of haplotypes (rows 2k and 2k+1: subject k's two haplotypes, codes
// 1 and 2) becomes the record of snps[j-1] (CHROM, POS, ID, REF = allele 1,
// ALT = allele 2, "." for what the record does not know, POS 0 when unknown), sample k is
// identifiers[k] and its GT is "a|b" with allele 1 as 0, allele 2 as 1 and
// any other code as ".". The file is written under a temporary name and
// renamed when complete. Returns true when written; false, after a message
// naming the file on io.err, when the shapes disagree or the file cannot be
// written.
bool Write_phased_vcf(const std::string& fileName, const AlleleMatrix& haplotypes,
                      std::span<const std::string> identifiers, const SnpRecords& snps,
                      StageObserver& observer);

}  // namespace qm
