#include "io/haplotype_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/observed_streams.h"
#include "io/text_guard.h"
#include "model/distinct_haplotypes.h"

namespace qm {

namespace {

bool Is_allele(int c) { return c >= '0' && c <= '3'; }

// Characters of the file with a carriage return directly before a line end
// dropped, so that CR LF files read like LF files. A line longer than
// kMaxLineBytes ends the characters as the end of the file would, and is
// told by tooLong(); the first characters are kept to tell a VCF.
class CharSource {
 public:
  explicit CharSource(std::streambuf* buffer) : buffer_(buffer) {}

  // The next character, or EOF.
  int next() {
    if (tooLong_) return EOF;
    int c = buffer_->sbumpc();
    if (c == '\r' && buffer_->sgetc() == '\n') c = buffer_->sbumpc();
    if (c == EOF) return c;
    if (start_.size() < kSniffBytes) start_.push_back(static_cast<char>(c));
    if (c == '\n') {
      lineLength_ = 0;
    } else if (++lineLength_ > kMaxLineBytes) {
      tooLong_ = true;
      return EOF;
    }
    return c;
  }
  bool tooLong() const { return tooLong_; }
  const std::string& start() const { return start_; }

 private:
  std::streambuf* buffer_;
  uint64_t lineLength_ = 0;  // characters since the last line end
  bool tooLong_ = false;     // a line ran past kMaxLineBytes
  std::string start_;        // the first kSniffBytes characters
};


// The words of a header line, split at blanks and tabs.
SnpRecords Header_records(const std::string& header) {
  SnpRecords records;
  size_t at = 0;
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == '\t' || header[at] == '\r')) ++at;
    size_t end = at;
    while (end < header.size() && header[end] != ' ' && header[end] != '\t' && header[end] != '\r') ++end;
    if (end > at) records.push_back(SnpRecord{header.substr(at, end - at), {}, 0, {}, {}});
    at = end;
  }
  return records;
}

}  // namespace

void Print_haplotype_summary(const AlleleMatrix& haplotypes, uint64_t missing, StageObserver& observer) {
  ObservedStreams io(observer);
  const uint64_t cells = static_cast<uint64_t>(haplotypes.haplotypeCount()) * haplotypes.snpCount();
  const float fraction = cells == 0 ? 0.0f : static_cast<float>(missing) / static_cast<float>(cells);
  io.out << "number of HAPLOTYPE is " << haplotypes.haplotypeCount() << "\nnumber of SNP is "
         << haplotypes.snpCount() << std::endl;
  io.out << "missing data are " << missing << ", counting for " << fraction << " of total."
         << std::endl;
}

bool ReadHaplotypeFile(const std::string& fileName, AlleleMatrix& haplotypes, SnpRecords& snps,
                       StageObserver& observer) {
  ObservedStreams io(observer);
  std::error_code ec;
  std::ifstream file;
  if (!std::filesystem::is_directory(fileName, ec)) file.open(fileName, std::ios::binary);
  if (!file.is_open()) {
    io.out << "can not open " << fileName << " for input!" << std::endl;
    return false;
  }
  return ReadHaplotypeStream(file, fileName, haplotypes, snps, observer);
}

bool ReadHaplotypeStream(std::istream& file, const std::string& fileName,
                         AlleleMatrix& haplotypes, SnpRecords& snps, StageObserver& observer) {
  ObservedStreams io(observer);
  CharSource source(file.rdbuf());

  AlleleMatrix read;
  uint32_t m = 0;                  // haplotypes closed
  uint32_t n = 0;                  // alleles of the first data line
  std::string header;              // the header line, when the file has one
  std::vector<uint8_t> row;        // the alleles of the row being read
  uint64_t alleleCountInLine = 0;  // allele characters of the current line
  uint64_t lineNumber = 1;         // physical line of the file, for messages
  int previous = '\n';             // a line end before the first character
  bool refused = false;

  // Closes the current data line: a haplotype when it carried alleles.
  // Returns false when its allele count differs from the first line's.
  auto closeRow = [&]() {
    if (m > 0 && alleleCountInLine != n) {
      // A VCF is told as one below.
      if (!Variant_file_kind(source.start()).empty()) return false;
      io.err << fileName << ": line " << lineNumber << " holds " << alleleCountInLine
             << " alleles, but the first data line holds " << n << std::endl;
      return false;
    }
    read.appendRow(row);
    row.clear();
    m += 1;
    alleleCountInLine = 0;
    return true;
  };

  int c = source.next();
  // A file whose very first character is a tab starts with a header line.
  if (c == '\t') {
    while (c != EOF && c != '\n') {
      header.push_back(static_cast<char>(c));
      c = source.next();
    }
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
        row.push_back(static_cast<uint8_t>(c - '0'));
      } else if (alleleCountInLine <= n) {
        row.push_back(static_cast<uint8_t>(c - '0'));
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
  // A VCF fails on its own lines, or passes as an empty file; it is told as
  // what it is. A line without end is no line of data.
  const std::string kind = Variant_file_kind(source.start());
  if (!kind.empty()) {
    io.err << fileName << ": " << Variant_file_refusal(kind, "haplotype data file") << std::endl;
    return false;
  }
  if (source.tooLong()) {
    io.err << fileName << ": " << Long_line_refusal(lineNumber, "haplotype data file")
           << std::endl;
    return false;
  }
  // A last data line ended by the end of the file still counts.
  if (!refused && !done && c == EOF && alleleCountInLine > 0 && previous != '\n') {
    if (!closeRow()) refused = true;
  }
  if (refused) return false;
  // SNPs counted on a line that was never closed as a haplotype still count.
  if (m == 0) read = AlleleMatrix(0, n);

  // The header names the SNPs only when it has a word for every column.
  SnpRecords records = Header_records(header);
  if (records.size() != n) records.assign(n, SnpRecord{});
  Print_haplotype_summary(read, Count_missing(read), observer);
  haplotypes = std::move(read);
  snps = std::move(records);
  return true;
}

}  // namespace qm
