#include "tags/lower_bound.h"

#include <array>
#include <charconv>
#include <climits>
#include <fstream>
#include <vector>

namespace qm {

namespace {

// The cells of one table file: line r holds the values for k = base + r, field
// i the value for a = k + 1 + i. A field that could not be read is -1.
struct DynaFile {
  bool loaded = false;                     // the file was looked for since the last reset
  std::vector<std::vector<int32_t>> lines;  // fields of each line; empty when the file is missing
};

// The four files, for k / 10 = 0, 1, 2 and 3.
std::array<DynaFile, 4>& Dyna_files() {
  static std::array<DynaFile, 4> files;
  return files;
}

// One field as a non-negative decimal integer; blanks around it are allowed.
int32_t Parse_field(const std::string& text, size_t begin, size_t end) {
  while (begin < end && (text[begin] == ' ' || text[begin] == '\r')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\r')) --end;
  if (begin == end) return -1;
  int32_t value = -1;
  const auto [rest, error] = std::from_chars(text.data() + begin, text.data() + end, value);
  if (error != std::errc() || rest != text.data() + end || value < 0) return -1;
  return value;
}

void Load_file(DynaFile& file, uint32_t k) {
  file.loaded = true;
  file.lines.clear();
  std::ifstream in(Dyna_table_name(k));
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<int32_t> fields;
    size_t begin = 0;
    while (true) {
      const size_t tab = line.find('\t', begin);
      const size_t end = tab == std::string::npos ? line.size() : tab;
      fields.push_back(Parse_field(line, begin, end));
      if (tab == std::string::npos) break;
      begin = tab + 1;
    }
    file.lines.push_back(std::move(fields));
  }
}

}  // namespace

int32_t Dyna_closed_form(uint32_t a, uint32_t k) {
  if (a == 0) return 0;
  if (k < 32 && static_cast<uint64_t>(a) > (uint64_t{1} << k)) return -1;
  // Take whole weight classes of k-bit vectors, lightest first: C(k, w)
  // vectors of weight w each, until a vectors are taken.
  uint64_t remaining = a;
  uint64_t total = 0;
  uint64_t classSize = 1;  // C(k, w)
  for (uint64_t w = 0; w <= k && remaining > 0; ++w) {
    const uint64_t taken = classSize < remaining ? classSize : remaining;
    total += taken * w;
    remaining -= taken;
    if (remaining == 0) break;
    // classSize < remaining < 2^32 here and k - w < 2^32, so no overflow; the
    // product is always divisible by w + 1.
    classSize = classSize * (k - w) / (w + 1);
  }
  return total > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(total);
}

std::string Dyna_table_name(uint32_t k) {
  return "dyna_table" + std::to_string((k / 10) * 10) + ".txt";
}

int32_t Find_dynaF(uint32_t a, uint32_t k) {
  // Large groups: the closed form is the exact minimum there too, so the
  // search keeps its full pruning strength whatever the group size.
  if (a > 31) return Dyna_closed_form(a, k);
  if (k == 0) return 0;
  if (a == 0) return 0;
  // a <= k: a - 1 SNPs, each splitting one row off, is the least there is.
  if (a <= k) return static_cast<int32_t>(a) - 1;
  if (k < 32 && a > (uint32_t{1} << k)) return -1;
  if (k == 1) return 1;
  // Here 2 <= k <= 30 and k + 1 <= a <= 31.
  DynaFile& file = Dyna_files()[k / 10];
  if (!file.loaded) Load_file(file, k);
  const uint32_t line = k % 10;
  const uint32_t field = a - k - 1;
  if (line < file.lines.size() && field < file.lines[line].size() && file.lines[line][field] >= 0) {
    return file.lines[line][field];
  }
  return Dyna_closed_form(a, k);
}

void Reset_dyna_tables() {
  for (DynaFile& file : Dyna_files()) {
    file.loaded = false;
    file.lines.clear();
  }
}

}  // namespace qm
