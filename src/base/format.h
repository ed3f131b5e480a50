// printf-style formatting into a string, for the console lines and file
// lines that are defined with field widths ("%10ld", "%11.6lf").
#pragma once

#include <cstdio>
#include <string>

namespace qm {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<size_t>(size));
  return text;
}

}  // namespace qm
