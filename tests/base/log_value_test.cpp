#include "base/log_value.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LoggableValue, EscapesWhatCouldEndTheLineOrSteerATerminal) {
  struct Case {
    std::string_view value;
    std::string_view shown;
  };
  const Case cases[] = {
      {"tr_WDqYK6vllg", "tr_WDqYK6vllg"},
      {"tr_1\r\n2026/12/20 12:00:00 forged line", "tr_1\\r\\n2026/12/20 12:00:00 forged line"},
      {"a\tb", "a\\tb"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string_view("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"Zoë €", "Zoë €"},
      {"\xc2\x85next line", "\\xc2\\x85next line"},  // U+0085, a C1 control
      {"stray \x80 byte", "stray \\x80 byte"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::loggable(c.value), c.shown) << c.value;
}

TEST(LoggableValue, LongValuesAreCutWithAMarkNeverInsideACharacter) {
  const std::string huge(5u << 20, 'x');
  const std::string shown = base::loggable(huge);
  EXPECT_EQ(shown, std::string(base::kLogValueLimit, 'x') + "...");

  const std::string exact(base::kLogValueLimit, 'y');
  EXPECT_EQ(base::loggable(exact), exact) << "a value of exactly the limit is not cut";

  // "é" is two bytes; the cut falls between them, so the character goes whole.
  EXPECT_EQ(base::loggable("abcé", 4), "abc...");
  // The limit counts the value's bytes: escapes do not make a value be cut early.
  EXPECT_EQ(base::loggable("\n\n\n", 3), "\\n\\n\\n");
  EXPECT_EQ(base::loggable("\n\n\n\n", 3), "\\n\\n\\n...");
}

}  // namespace
