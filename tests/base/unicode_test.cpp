#include "base/unicode.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

namespace {

// The input as a one-line escaped literal, for test names and failure messages.
std::string oneLine(std::string_view text) {
  const std::string printed = testing::PrintToString(std::string(text));
  return printed.substr(0, printed.find('\n'));
}

struct LowerCase {
  const char* input;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const LowerCase& c) {
  return out << oneLine(c.input);
}

class ToLowerUtf8 : public testing::TestWithParam<LowerCase> {};

TEST_P(ToLowerUtf8, MapsEachCharacter) {
  EXPECT_EQ(base::toLowerUtf8(GetParam().input), GetParam().expected)
      << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ToLowerUtf8,
    testing::Values(LowerCase{"", ""}, LowerCase{"Rood-Licht 2016!", "rood-licht 2016!"},
                    // Latin-1 Supplement: letters map, the multiplication sign and ß stay
                    LowerCase{"ÀÉÎÕÜ ÇÑÞ × ß ÿ", "àéîõü çñþ × ß ÿ"},
                    // Latin Extended-A: pairs, and the capitals whose lower form lies elsewhere
                    LowerCase{"ĀĂĄĆŁŐŒŸŹŽ İ", "āăąćłőœÿźž i"},
                    // Latin Extended-B: title-case digraphs map to the lower digraph
                    LowerCase{"ǄǅǇǈƁƏȺ", "ǆǆǉǉɓəⱥ"},
                    // Greek: simple mapping gives σ for Σ, never the final ς
                    LowerCase{"ΣΟΦΙΑ ΆΈΉ Ω ς", "σοφια άέή ω ς"},
                    // Cyrillic, with the Ѐ-Џ range and the supplement pairs
                    LowerCase{"ПРИВЕТ ЁЂЏ ѢӀԀ", "привет ёђџ ѣӏԁ"},
                    LowerCase{"K Ａ 𐐀", "k ａ 𐐨"}));  // Kelvin sign, full-width, Deseret

INSTANTIATE_TEST_SUITE_P(
    InvalidBytesStay, ToLowerUtf8,
    testing::Values(LowerCase{"A\x80" "B", "a\x80" "b"},            // stray continuation byte
                    LowerCase{"A\xC3", "a\xC3"},                    // truncated at the end
                    LowerCase{"\xC3(A", "\xC3(a"},                  // lead without continuation
                    LowerCase{"\xC0\x80Z", "\xC0\x80z"},            // overlong NUL
                    LowerCase{"\xE0\x80\x80", "\xE0\x80\x80"},      // overlong three-byte form
                    LowerCase{"\xED\xA0\x80X", "\xED\xA0\x80x"},    // surrogate half
                    LowerCase{"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},  // past U+10FFFF
                    LowerCase{"\xFF\xFE\xC3\x89", "\xFF\xFE\xC3\xA9"}));  // É after junk still maps

TEST(SimpleLower, LeavesCharactersWithoutMappingAlone) {
  for (char32_t cp : {U'a', U'0', U'-', U'ß', U'ſ', U'ς', U'\u00D7', U'\u0378', U'\U0010FFFF'}) {
    EXPECT_EQ(base::simpleLower(cp), cp) << "U+" << std::hex << static_cast<unsigned>(cp);
  }
}

// The C library's wide lower-case mapping is an independent source of the same
// Unicode data; the whole code space must agree with it.
TEST(SimpleLower, AgreesWithTheCLibraryEverywhere) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  int mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF && mismatches < 10; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const auto expected = static_cast<char32_t>(std::towlower(static_cast<wint_t>(cp)));
    if (base::simpleLower(cp) != expected) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << " gives "
                    << static_cast<unsigned>(base::simpleLower(cp)) << ", C library "
                    << static_cast<unsigned>(expected);
    }
  }
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
