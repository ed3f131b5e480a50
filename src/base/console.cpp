#include "base/console.h"

namespace qm {

void Console::pause() {
  out.flush();
  if (!waits) return;
  char c = 0;
  if (!(in >> c)) in.clear();
}

void Skip_blank_rest_of_line(std::istream& in) {
  // Blanks before a further answer on the same line are taken too; every
  // reader skips them anyway.
  for (int c = in.peek(); c != std::char_traits<char>::eof(); c = in.peek()) {
    if (c == '\n') {
      in.get();
      return;
    }
    if (c != ' ' && c != '\t' && c != '\r') return;
    in.get();
  }
  in.clear();
}

}  // namespace qm
