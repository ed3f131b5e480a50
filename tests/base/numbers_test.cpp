/*
 * Checks two ways of reading numbers from text. The whole-word readers accept a word only if all
 * of it is a number in range, while the leading readers take a numeric prefix and tell through
 * LeadingNumber whether there was one, none or one too large. Both store the result through a
 * reference argument.
 */
#include <gtest/gtest.h>

#include "base/numbers.h"

namespace qm {
namespace {

TEST(Numbers, WholeWordsFollowTheNumberGrammar) {
  struct Case { const char* word; bool isNumber; double value; };
  const Case cases[] = {
      {"0.05", true, 0.05}, {".5", true, 0.5},   {"5.", true, 5.0},  {"5e-2", true, 0.05},
      {"-3", true, -3.0},   {"+2", true, 2.0},   {"2abc", false, 0}, {"inf", false, 0},
      {"nan", false, 0},    {"0x10", false, 0},  {".", false, 0},    {"", false, 0},
      {"1e999", false, 0},  {"5e", false, 0},    {"e5", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects -99, so an accepted word whose value was never stored fails the comparison
    // below.
    double value = -99;
    EXPECT_EQ(Whole_float(c.word, value), c.isNumber) << c.word;
    if (c.isNumber) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.word;
    }
  }
}

TEST(Numbers, WholeIntegersRejectFractionsAndOverflow) {
  int32_t value = 0;
  EXPECT_TRUE(Whole_integer("3", value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(Whole_integer("-2147483648", value));
  EXPECT_EQ(value, INT32_MIN);
  EXPECT_FALSE(Whole_integer("3.0", value));
  EXPECT_FALSE(Whole_integer("2147483648", value));
  EXPECT_FALSE(Whole_integer("2x", value));
}

TEST(Numbers, OptionValuesTakeTheLeadingNumber) {
  int32_t integer = -1;
  EXPECT_EQ(Leading_integer("2abc", integer), LeadingNumber::kNumber);
  EXPECT_EQ(integer, 2);
  EXPECT_EQ(Leading_integer("abc", integer), LeadingNumber::kNone);
  // The argument still held 2 from "2abc", so this shows that kNone overwrites it with 0.
  EXPECT_EQ(integer, 0);
  EXPECT_EQ(Leading_integer("", integer), LeadingNumber::kNone);
  EXPECT_EQ(Leading_integer("99999999999", integer), LeadingNumber::kOverflow);
  EXPECT_EQ(Leading_integer("3.7", integer), LeadingNumber::kNumber);
  EXPECT_EQ(integer, 3);

  double value = -1;
  EXPECT_EQ(Leading_float("0.05xyz", value), LeadingNumber::kNumber);
  EXPECT_DOUBLE_EQ(value, 0.05);
  // An exponent mark without digits ends the number, giving 5, though Whole_float refuses the same
  // word.
  EXPECT_EQ(Leading_float("5e", value), LeadingNumber::kNumber);
  EXPECT_DOUBLE_EQ(value, 5.0);
  EXPECT_EQ(Leading_float("1e999", value), LeadingNumber::kOverflow);
  EXPECT_EQ(Leading_float("inf", value), LeadingNumber::kNone);
  EXPECT_EQ(value, 0.0);
}

}  // namespace
}  // namespace qm
