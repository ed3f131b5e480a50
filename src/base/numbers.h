// Numbers as the user types them at a prompt or after an option letter.
//
// A number is an optional sign, then digits with an optional point and more
// digits (or a point and digits), then an optional exponent: e or E, an
// optional sign and digits. "inf", "nan" and hexadecimal are not numbers. An
// integer is an optional sign and digits.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

// What the beginning of an option value holds.
enum class LeadingNumber {
  kNone,      // the text does not begin with a number: the value counts as 0
  kNumber,    // a number that fits its type
  kOverflow,  // a number that does not fit its type: the option is refused
};

// The leading integer of text (sign and digits); 0 and kNone when there is none.
LeadingNumber Leading_integer(std::string_view text, int32_t& value);

// The leading number of text, read in double precision; 0 and kNone when there
// is none. kOverflow when it lies outside the single-precision range.
LeadingNumber Leading_float(std::string_view text, double& value);

// The whole word as an integer that fits 32 signed bits.
bool Whole_integer(std::string_view word, int32_t& value);

// The whole word as a number that fits single precision, read in double precision.
bool Whole_float(std::string_view word, double& value);

}  // namespace qm
