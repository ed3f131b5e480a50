// Why the library refused a VCF header, in words that name the fault.
#pragma once

#include <string>

namespace qm {

// Reads the header lines of the text VCF fileName (plain or gzipped) up to
// its #CHROM line and returns what is wrong with that line where the
// library gives no reason of its own: a sample named twice ("sample NA1 is
// named twice, in columns 10 and 15"), a #CHROM line parted by spaces, or
// no #CHROM line at all. Returns an empty string when no such
// fault is found or the file can not be read as text.
std::string Vcf_header_fault(const std::string& fileName);

}  // namespace qm
