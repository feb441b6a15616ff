/*
 * Checks that the ASCII helpers treat only A to Z as letters with case, and that hex digits
 * convert both ways.
 */
#include "base/ascii.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, OnlyLettersAToZChangeCase) {
  // '@' and '[' stand just outside A-Z, '`' and '{' just outside a-z; UTF-8 bytes stay.
  EXPECT_EQ(base::asciiLowered("@AZ[`az{ \xC3\x89T\xC3\xA9"), "@az[`az{ \xC3\x89t\xC3\xA9");
  EXPECT_TRUE(base::equalsIgnoringAsciiCase("Content-TYPE", "content-type"));
  EXPECT_FALSE(base::equalsIgnoringAsciiCase("@", "`"));
  EXPECT_FALSE(base::equalsIgnoringAsciiCase("[", "{"));
  EXPECT_FALSE(base::equalsIgnoringAsciiCase("abc", "abcd"));
  EXPECT_FALSE(base::equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
}

TEST(Ascii, HexDigitsBothWays) {
  for (int value = 0; value < 16; ++value) {
    EXPECT_EQ(base::hexDigitValue(base::kHexDigitsUpper[value]), value);
    EXPECT_EQ(base::hexDigitValue(base::kHexDigitsLower[value]), value);
  }
  // These characters border the ranges 0-9, A-F and a-f. '\xC3' is negative where char is signed,
  // so it must not serve as a table index unconverted.
  for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\xC3'}) EXPECT_EQ(base::hexDigitValue(c), -1) << c;
}

}  // namespace
