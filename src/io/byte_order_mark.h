// The byte-order mark some Windows editors put at the start of a UTF-8
// text: it is no part of the first line's first word.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The three bytes of a UTF-8 byte-order mark.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// True when text starts with a UTF-8 byte-order mark.
inline bool Starts_with_byte_order_mark(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
}

// Drops a UTF-8 byte-order mark from the start of a file's first line.
inline void Drop_byte_order_mark(std::string& firstLine) {
  if (Starts_with_byte_order_mark(firstLine)) firstLine.erase(0, kByteOrderMark.size());
}

}  // namespace qm
