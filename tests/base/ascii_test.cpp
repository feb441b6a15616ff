/*
 * Checks the ASCII helpers at the edges of their ranges: case folding, hex digits and quoting for
 * one-line output. Bytes outside ASCII must pass through unchanged.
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
  // These are the neighbours of the valid ranges: '/' and ':' around the digits, '@' and 'G', '`'
  // and 'g' around the letters. A slip of one in a bound shows here.
  for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '\xC3'}) EXPECT_EQ(base::hexDigitValue(c), -1) << c;
}

TEST(Ascii, QuotedTextStaysOnOneLine) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  // The control-byte case gives its length of 3, because its leading zero byte would otherwise end
  // the text at once.
  for (const Case& c : {Case{"plain", "\"plain\""}, Case{"a\"b\\c", "\"a\\\"b\\\\c\""},
                        Case{"1\r\n2\t3", "\"1\\r\\n2\\t3\""},
                        Case{std::string_view("\x00\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
                        Case{"caf\xC3\xA9", "\"caf\xC3\xA9\""}}) {
    EXPECT_EQ(base::quotedText(c.text), c.quoted) << c.text;
  }
}

}  // namespace
