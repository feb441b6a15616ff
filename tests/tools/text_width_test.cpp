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

namespace {

TEST(CutToWidth, CutsLongTextWithAnEllipsisWithinItsColumns) {
  struct Case {
    std::string text;
    std::size_t columns;
    std::string cut;
  };
  const Case cases[] = {
      {"Anna", 4, "Anna"},
      {"Annabel", 4, "Ann\xE2\x80\xA6"},
      {"Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", 6, "Zo\xC3\xAB \xC3\x85\xE2\x80\xA6"},
      {"\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99", 4, "\xE6\x9D\x8E\xE2\x80\xA6"},  // a wide character is never split
      {std::string(300, 'x'), 40, std::string(39, 'x') + "\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    const std::string cut = tools::cutToWidth(c.text, c.columns);
    EXPECT_EQ(cut, c.cut) << c.text;
    EXPECT_LE(tools::displayWidth(cut), c.columns) << c.text;
  }
}

}  // namespace
