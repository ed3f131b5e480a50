// The shape of a VCF text line, looked at before the library parses it: a
// blank line holds no record, and the library takes a line with columns
// beyond the header's samples without a word, one cut short or one whose
// fields are parted by spaces with a message of its own only.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// What is wrong with the sample columns of one VCF text line (no line end)
// when the header names sampleCount samples: "CHR:POS: the line holds N
// sample columns where the header names M samples" (with a hint of a line
// cut short or of data joined to it), or that its fields are parted by
// spaces. Returns empty when the line holds sampleCount, when sampleCount is 0
// (sites only) or for another line of fewer than nine fields, which the
// library refuses by itself.
std::string Sample_column_fault(std::string_view line, int sampleCount);

// For a line the library could not parse (it may have written NULs into
// it): that its calls start with a phase mark ("|0|1", "/0/1"), which VCF
// 4.4 allows and the library does not read, with the way to drop it.
// Returns empty when no field starts so.
std::string Leading_phase_fault(std::string_view line);

// True for a line of nothing but blanks (spaces, tabs, a carriage return),
// which holds no record: passed over, as PLINK passes it over.
bool Is_blank_vcf_line(std::string_view line);

}  // namespace qm
