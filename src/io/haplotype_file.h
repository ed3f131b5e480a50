// Reader of the haplotype data file: one haplotype per line, one allele
// character (0 to 3) per SNP, an optional tab-led header, optional labels
// ended by a tab, and "//" or an empty line ending the data.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "model/allele_matrix.h"
#include "model/snp_record.h"
#include "base/stage_observer.h"

namespace qm {

// Reads the file into a matrix of one row per haplotype, and one SNP record
// per column named by the header line when the file has one (a tab-led first
// line whose blank- or tab-separated words name the SNPs in order; records
// stay empty otherwise). Prints what it found. Returns false when the file
// cannot be opened ("can not open ... for input!" on the output stream) or
// when a data line holds a different number of alleles from the first one (a
// message naming the file and line on the error stream).
bool ReadHaplotypeFile(const std::string& fileName, AlleleMatrix& haplotypes, SnpRecords& snps,
                       StageObserver& observer);

// The same from an open stream (plain or decompressed text); fileName names
// the file in messages.
bool ReadHaplotypeStream(std::istream& in, const std::string& fileName, AlleleMatrix& haplotypes,
                         SnpRecords& snps, StageObserver& observer);

// The lines the reader prints about what it read: the haplotype and SNP
// counts and the cells coded 0 or 3 with their share of all cells.
void Print_haplotype_summary(const AlleleMatrix& haplotypes, uint64_t missing, StageObserver& observer);

}  // namespace qm
