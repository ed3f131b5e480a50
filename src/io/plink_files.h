// The side files of PLINK filesets: the sample list (.fam) and the variant
// lists (.bim, .map), read into plain records for the .bed and .ped readers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/snp_record.h"

namespace qm {

// Splits a line at blanks and tabs (a trailing carriage return is a blank).
std::vector<std::string_view> Split_fields(std::string_view line);
// The same into a list the caller keeps from line to line.
void Split_fields(std::string_view line, std::vector<std::string_view>& fields);

// Reads the sample identifiers (IID, the second column) of a .fam file, one
// line of six fields a sample. Returns false with a message naming the file
// and line when it cannot be read or a line is malformed, or naming the
// lines when two samples share an IID.
bool Read_fam(const std::string& fileName, std::vector<std::string>& sampleIds,
              std::ostream& err);

// Refuses a sample list in which an identifier comes twice: the run names a
// sample by its IID alone (its outputs, and a VCF written from them, could
// not tell the two apart). lineNumbers[i] is the line of ids[i] in the file.
// Returns true when every identifier is unique, else false with a message
// naming the file, both lines and the identifier.
bool Check_unique_samples(const std::vector<std::string>& ids,
                          const std::vector<uint64_t>& lineNumbers, const std::string& fileName,
                          std::ostream& err);

// Reads a .bim file (chromosome, name, centimorgans, position, allele 1,
// allele 2) into records; a name "." is left empty and a negative position
// (PLINK's mark of a variant left out) kept as it is. Returns false with a
// message naming the file and line when it cannot be read or a line is
// malformed.
bool Read_bim(const std::string& fileName, SnpRecords& records, std::ostream& err);

// Reads a .map file (chromosome, name, [centimorgans,] position) into
// records without alleles, a negative position kept as it is. Returns false
// with a message naming the file and line when it cannot be read or a line
// is malformed.
bool Read_map(const std::string& fileName, SnpRecords& records, std::ostream& err);

}  // namespace qm
