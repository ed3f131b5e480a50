#include "io/plink_files.h"

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_map>

namespace qm {

void Split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
}

std::vector<std::string_view> Split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  Split_fields(line, fields);
  return fields;
}

namespace {

bool Open_for_reading(const std::string& fileName, std::ifstream& file, std::ostream& err) {
  errno = 0;
  file.open(fileName);
  if (!file) {
    err << "can not open " << fileName << ": " << std::strerror(errno ? errno : ENOENT)
        << std::endl;
    return false;
  }
  return true;
}

bool Malformed(const std::string& fileName, uint64_t lineNumber, const std::string& why,
               std::ostream& err) {
  err << fileName << " line " << lineNumber << ": " << why << std::endl;
  return false;
}

// A negative position is PLINK's mark of a variant to leave out; the
// readers skip it as excluded.
bool Parse_position(std::string_view text, int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reads the variant lines of a .bim (alleles) or .map (no alleles) file.
bool Read_variant_list(const std::string& fileName, bool withAlleles, SnpRecords& records,
                       std::ostream& err) {
  std::ifstream file;
  if (!Open_for_reading(fileName, file, err)) return false;
  // The whole list is read at once: its lines are counted first, so that the
  // records are made in place without the list growing by copies.
  std::string text;
  std::error_code sizeError;
  const uintmax_t size = std::filesystem::file_size(fileName, sizeError);
  if (!sizeError) text.reserve(static_cast<size_t>(size));
  std::vector<char> piece(size_t{1} << 16);
  while (file.read(piece.data(), static_cast<std::streamsize>(piece.size())) || file.gcount() > 0) {
    text.append(piece.data(), static_cast<size_t>(file.gcount()));
  }
  if (file.bad()) {
    err << fileName << ": read error" << std::endl;
    return false;
  }
  SnpRecords read;
  read.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::vector<std::string_view> fields;
  uint64_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++lineNumber;
    Split_fields(line, fields);
    if (fields.empty()) continue;
    size_t positionField = 3;
    if (withAlleles) {
      if (fields.size() != 6) {
        return Malformed(fileName, lineNumber,
                         std::to_string(fields.size()) + " fields where 6 are expected", err);
      }
    } else if (fields.size() == 3 || fields.size() == 4) {
      positionField = fields.size() - 1;
    } else {
      return Malformed(fileName, lineNumber,
                       std::to_string(fields.size()) + " fields where 3 or 4 are expected", err);
    }
    SnpRecord record;
    record.chromosome = fields[0];
    if (fields[1] != ".") record.name = fields[1];
    if (!Parse_position(fields[positionField], record.position)) {
      return Malformed(fileName, lineNumber,
                       "position '" + std::string(fields[positionField]) + "' is not a number",
                       err);
    }
    if (withAlleles) {
      record.allele1 = fields[4];
      record.allele2 = fields[5];
    }
    read.push_back(std::move(record));
  }
  records = std::move(read);
  return true;
}

// True when the fields of a .fam line are a header's (a first field
// starting with '#', as PLINK 2's .psam writes, or a second field IID):
// PLINK 1.9 would read such a line as a sample named IID.
bool Is_header_line(const std::vector<std::string_view>& fields) {
  auto upper = [](std::string_view word) {
    std::string text(word);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  return fields[0].front() == '#' || upper(fields[1]) == "IID";
}

}  // namespace

bool Read_fam(const std::string& fileName, std::vector<std::string>& sampleIds,
              std::ostream& err) {
  std::ifstream file;
  if (!Open_for_reading(fileName, file, err)) return false;
  std::vector<std::string> ids;
  std::vector<uint64_t> lineNumbers;  // line of each identifier
  std::string line;
  uint64_t lineNumber = 0;
  while (std::getline(file, line)) {
    ++lineNumber;
    const std::vector<std::string_view> fields = Split_fields(line);
    if (fields.empty()) continue;
    if (fields.size() != 6) {
      return Malformed(fileName, lineNumber,
                       std::to_string(fields.size()) + " fields where 6 are expected", err);
    }
    if (ids.empty() && Is_header_line(fields)) {
      const std::string shown = line.substr(0, line.find_last_not_of('\r') + 1);
      return Malformed(fileName, lineNumber,
                       "it reads as a header line ('" + shown + "'), which a .fam has not: " +
                           "remove it, as PLINK would read it as a sample",
                       err);
    }
    ids.emplace_back(fields[1]);
    lineNumbers.push_back(lineNumber);
  }
  if (file.bad()) {
    err << fileName << ": read error" << std::endl;
    return false;
  }
  if (!Check_unique_samples(ids, lineNumbers, fileName, err)) return false;
  sampleIds = std::move(ids);
  return true;
}

bool Check_unique_samples(const std::vector<std::string>& ids,
                          const std::vector<uint64_t>& lineNumbers, const std::string& fileName,
                          std::ostream& err) {
  std::unordered_map<std::string_view, size_t> firstOf;  // identifier -> its first index
  firstOf.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const auto [at, fresh] = firstOf.emplace(ids[i], i);
    if (fresh) continue;
    err << fileName << " lines " << lineNumbers[at->second] << " and " << lineNumbers[i]
        << ": sample " << ids[i] << " is listed twice (a sample is named by its IID, the "
        << "second field, which must differ from sample to sample)" << std::endl;
    return false;
  }
  return true;
}

bool Read_bim(const std::string& fileName, SnpRecords& records, std::ostream& err) {
  return Read_variant_list(fileName, true, records, err);
}

bool Read_map(const std::string& fileName, SnpRecords& records, std::ostream& err) {
  return Read_variant_list(fileName, false, records, err);
}

}  // namespace qm
