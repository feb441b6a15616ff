#include "tools/internal/text_width.hpp"

#include <gtest/gtest.h>

namespace {

struct WidthCase {
  const char* text;
  std::size_t width;
};

TEST(DisplayWidth, CountsTerminalColumnsNotBytes) {
  const WidthCase cases[] = {
      {"", 0},
      {"Anna", 4},
      {"Zoë Ångström", 12},          // two-byte letters
      {"e\xCC\x81", 1},              // e and a combining acute accent
      {"李小龙", 6},                  // wide characters
      {"\xF0\x9F\x8E\xB5", 2},       // an emoji, four bytes
      {"a\xFF" "b", 3},              // a stray byte counts one column
      {"\xE2\x82", 2},               // a cut-off sequence: each byte one column
      {"\xC0\xAF", 2},               // an overlong form is not a character
  };
  for (const WidthCase& c : cases) EXPECT_EQ(tools::displayWidth(c.text), c.width) << '"' << c.text << '"';
}

TEST(TerminalSafe, ReplacesControlsAndBrokenBytesAndKeepsText) {
  const std::pair<const char*, const char*> cases[] = {
      {"Zoë Ångström 李", "Zoë Ångström 李"},
      {"Kade\n1\tachter\r", "Kade 1 achter "},
      {"\x1b[2J\x1b]0;title\x07", " [2J ]0;title "},
      {"\xC2\x9B" "31m", " 31m"},  // the one-character C1 escape
      {"a\x7f" "b", "a b"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(tools::terminalSafe(input), expected) << '"' << input << '"';
  }
}

}  // namespace
