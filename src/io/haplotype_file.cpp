#include "io/haplotype_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace qm {

namespace {

bool Is_allele(int c) { return c >= '0' && c <= '3'; }

// Characters of the file with a carriage return directly before a line end
// dropped, so that CR LF files read like LF files.
class CharSource {
 public:
  explicit CharSource(std::streambuf* buffer) : buffer_(buffer) {}

  // The next character, or EOF.
  int next() {
    int c = buffer_->sbumpc();
    if (c == '\r' && buffer_->sgetc() == '\n') c = buffer_->sbumpc();
    return c;
  }

 private:
  std::streambuf* buffer_;
};

}  // namespace

bool ReadHaplotypeFile(const std::string& fileName, RowMatrix& read, uint32_t& m, uint32_t& n,
                       Console& io) {
  std::error_code ec;
  std::ifstream file;
  if (!std::filesystem::is_directory(fileName, ec)) file.open(fileName, std::ios::binary);
  if (!file.is_open()) {
    io.out << "can not open " << fileName << " for input!" << std::endl;
    return false;
  }
  CharSource source(file.rdbuf());

  m = 0;
  n = 0;
  read.rows.clear();
  std::vector<int32_t> row(1, 0);  // the row being read: cell 0, then its alleles
  uint64_t alleleCountInLine = 0;  // allele characters of the current line
  uint64_t lineNumber = 1;         // physical line of the file, for messages
  int previous = '\n';             // a line end before the first character
  bool refused = false;

  // Closes the current data line: a haplotype when it carried alleles.
  // Returns false when its allele count differs from the first line's.
  auto closeRow = [&]() {
    if (m > 0 && alleleCountInLine != n) {
      io.err << fileName << ": line " << lineNumber << " holds " << alleleCountInLine
             << " alleles, but the first data line holds " << n << std::endl;
      return false;
    }
    read.rows.push_back(std::move(row));
    row.assign(1, 0);
    row.reserve(static_cast<size_t>(n) + 1);
    m += 1;
    alleleCountInLine = 0;
    return true;
  };

  int c = source.next();
  // A file whose very first character is a tab starts with a header line.
  if (c == '\t') {
    while (c != EOF && c != '\n') c = source.next();
    if (c == '\n') {
      lineNumber += 1;
      c = source.next();
    }
  }

  bool done = false;
  while (!done && c != EOF) {
    if (previous == '\n') {
      // Start of a line: a line end here is an empty line, which ends the data.
      if (c == '\n') break;
      // A label: anything up to the next tab, when the line starts with none
      // of the allele digits, a blank or a slash.
      if (!Is_allele(c) && c != ' ' && c != '/' && c != '\t') {
        while (c != EOF && c != '\t') {
          if (c == '\n') lineNumber += 1;
          c = source.next();
        }
        if (c == EOF) break;  // a label never ended by a tab ends the data
      }
    }

    if (Is_allele(c)) {
      alleleCountInLine += 1;
      if (m == 0) {
        n += 1;
        row.push_back(c - '0');
      } else if (alleleCountInLine <= n) {
        row.push_back(c - '0');
      }
    } else if (c == '/' && previous == '/') {
      done = true;  // "//" ends the data; a row ended by it is not counted
      break;
    } else if (c == '\n') {
      if (alleleCountInLine == 0) break;  // a line without alleles ends the data
      if (!closeRow()) {
        refused = true;
        break;
      }
      lineNumber += 1;
    }
    previous = c;
    c = source.next();
  }
  // A last data line ended by the end of the file still counts.
  if (!refused && !done && c == EOF && alleleCountInLine > 0 && previous != '\n') {
    if (!closeRow()) refused = true;
  }
  if (refused) {
    read.rows.clear();
    m = 0;
    n = 0;
    return false;
  }

  uint64_t missing = 0;
  for (uint32_t r = 0; r < m; ++r) {
    for (uint32_t j = 1; j <= n; ++j) {
      if (read.rows[r][j] == kMissingAllele || read.rows[r][j] == kUnphasedAllele) missing += 1;
    }
  }
  const uint64_t cells = static_cast<uint64_t>(m) * n;
  const float fraction = cells == 0 ? 0.0f : static_cast<float>(missing) / static_cast<float>(cells);
  io.out << "number of HAPLOTYPE is " << m << "\nnumber of SNP is " << n << std::endl;
  io.out << "missing data are " << missing << ", counting for " << fraction << " of total."
         << std::endl;

  Pad_run_code_rows(read);
  read.rows[0][0] = static_cast<int32_t>(missing);
  return true;
}

}  // namespace qm
