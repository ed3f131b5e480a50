// The count of sample columns on a VCF text line against the header's
// samples: the library takes a line with columns beyond the header's samples
// without a word, and one cut short with a message of its own only.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// What is wrong with the sample columns of one VCF text line (no line end)
// when the header names sampleCount samples: "CHR:POS: the line holds N
// sample columns where the header names M samples" (with a hint of a line
// cut short or of data joined to it). Returns empty when the line holds
// sampleCount, when sampleCount is 0 (sites only) or for a line of fewer than
// nine fields, which the library refuses by itself.
std::string Sample_column_fault(std::string_view line, int sampleCount);

}  // namespace qm
