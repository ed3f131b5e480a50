/*
 * Reads numbers in two steps: a scan measures how much of the text fits the accepted grammar, then
 * the C library converts just that slice and the range is checked. Since the scan decides what
 * counts as a number, spellings that strtod would also take, such as "inf" or "0x10", are not read
 * as such. The Leading functions ignore what follows the number; the Whole functions require the
 * scan to reach the end of the word.
 */
#include "base/numbers.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qm {

namespace {

bool Is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of text that is an integer, or 0.
size_t Integer_length(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digitsStart = i;
  while (i < text.size() && Is_digit(text[i])) ++i;
  return i > digitsStart ? i : 0;
}

// Length of the longest prefix of text that is a number, or 0.
size_t Number_length(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && Is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    size_t fraction = 0;
    while (j < text.size() && Is_digit(text[j])) ++j, ++fraction;
    if (digits + fraction == 0) return 0;
    i = j;
  } else if (digits == 0) {
    return 0;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const size_t exponentStart = j;
    while (j < text.size() && Is_digit(text[j])) ++j;
    // An exponent without digits is left out: "1.5e+" gives length 3, the "1.5".
    if (j > exponentStart) i = j;
  }
  return i;
}

bool Integer_value(std::string_view text, int32_t& value) {
  const std::string copy(text);
  errno = 0;
  const long long parsed = std::strtoll(copy.c_str(), nullptr, 10);
  // A value beyond long long sets ERANGE, hence the reset of errno above; 2147483648 converts but
  // fails the 32-bit check.
  if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

bool Float_value(std::string_view text, double& value) {
  const std::string copy(text);
  const double parsed = std::strtod(copy.c_str(), nullptr);
  // 1e400 becomes infinite and 1e39 is finite but above FLT_MAX, so both are refused; accepted
  // values keep their double precision.
  if (!std::isfinite(parsed) || std::fabs(parsed) > static_cast<double>(FLT_MAX)) return false;
  value = parsed;
  return true;
}

}  // namespace

LeadingNumber Leading_integer(std::string_view text, int32_t& value) {
  value = 0;
  const size_t length = Integer_length(text);
  if (length == 0) return LeadingNumber::kNone;
  if (!Integer_value(text.substr(0, length), value)) {
    value = 0;
    return LeadingNumber::kOverflow;
  }
  return LeadingNumber::kNumber;
}

LeadingNumber Leading_float(std::string_view text, double& value) {
  value = 0.0;
  const size_t length = Number_length(text);
  if (length == 0) return LeadingNumber::kNone;
  if (!Float_value(text.substr(0, length), value)) {
    value = 0.0;
    return LeadingNumber::kOverflow;
  }
  return LeadingNumber::kNumber;
}

bool Whole_integer(std::string_view word, int32_t& value) {
  // An empty word has length 0, equal to its size, and would otherwise pass as the value 0.
  return !word.empty() && Integer_length(word) == word.size() && Integer_value(word, value);
}

bool Whole_float(std::string_view word, double& value) {
  return !word.empty() && Number_length(word) == word.size() && Float_value(word, value);
}

}  // namespace qm
