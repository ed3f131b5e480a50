// Files of names, one a line, as every list the program reads is written:
// the samples to keep, the SNPs that must or must not be tags, a panel.
#pragma once

#include <string>
#include <vector>

namespace qm {

// What reading a file of names found.
struct NameLines {
  std::vector<std::string> names;  // the names in file order, repeats kept
  int openError = 0;               // errno (ENOENT when unknown) when the file could not be opened; 0 when it was
  bool readError = false;          // the file could not be read to its end
};

// Reads a file of names, one a line: blanks (space, tab, CR, LF, form feed,
// vertical tab) around a name are dropped, empty lines and lines starting
// with '#' (comments, a header) are passed over. The callers word their own
// messages and apply their own rules (a samples file must name someone; a
// SNP list counts a repeated name once).
NameLines Read_name_lines(const std::string& fileName);

}  // namespace qm
