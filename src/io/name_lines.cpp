#include "io/name_lines.h"

#include <cerrno>
#include <fstream>

#include "io/byte_order_mark.h"

namespace qm {

NameLines Read_name_lines(const std::string& fileName) {
  NameLines read;
  errno = 0;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) {
    read.openError = errno != 0 ? errno : ENOENT;
    return read;
  }
  const char* blanks = " \t\r\n\f\v";
  std::string line;
  bool firstLine = true;
  while (std::getline(file, line)) {
    // A list saved with a byte-order mark keeps its first name whole.
    if (firstLine) Drop_byte_order_mark(line);
    firstLine = false;
    const size_t first = line.find_first_not_of(blanks);
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t last = line.find_last_not_of(blanks);
    read.names.push_back(line.substr(first, last - first + 1));
  }
  read.readError = file.bad();
  return read;
}

}  // namespace qm
