#include "albums/stanzas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The input as a one-line escaped literal, for test names and failure messages.
std::string oneLine(std::string_view text) {
  const std::string printed = testing::PrintToString(std::string(text));
  return printed.substr(0, printed.find('\n'));
}

struct StanzaCase {
  std::string text;
  std::vector<std::string> stanzas;
};

std::ostream& operator<<(std::ostream& out, const StanzaCase& c) {
  return out << oneLine(c.text);
}

class StanzaSplitting : public testing::TestWithParam<StanzaCase> {};

TEST_P(StanzaSplitting, SplitsAtEveryEmptyLine) {
  EXPECT_EQ(albums::splitStanzas(GetParam().text), GetParam().stanzas)
      << "text: " << oneLine(GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    LineFeeds, StanzaSplitting,
    testing::Values(StanzaCase{"a\n\nb", {"a", "b"}},
                    StanzaCase{"a\nb\n\nc\nd", {"a\nb", "c\nd"}},
                    StanzaCase{"a\n\n\nb", {"a", "\nb"}},         // third line feed opens the next
                    StanzaCase{"a\n\n\n\nb", {"a", "", "b"}},     // four: an empty stanza between
                    StanzaCase{"a\n\nb\n\n", {"a", "b", ""}},     // ends with an empty stanza
                    StanzaCase{"a\n\nb\n", {"a", "b\n"}},         // one final line feed stays
                    StanzaCase{"", {""}},
                    StanzaCase{"\n\n", {"", ""}},
                    StanzaCase{"a\r\n\r\nb\r\n", {"a\r\n\r\nb\r\n"}}));  // CRLF stays one stanza

}  // namespace
