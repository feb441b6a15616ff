/*
 * Feeds a table of raw byte strings to base::decodeEditedText and compares, row by row, the
 * resulting UTF-8 text and the three flags that tell what was done to get it.
 */
#include "base/text_decoding.hpp"

#include <gtest/gtest.h>

namespace {

struct DecodingCase {
  const char* name;
  std::string bytes;
  std::string text;
  bool windows1252;
  bool byteOrderMark;
  bool carriageReturns;
};

TEST(DecodeEditedText, ReadsWhatTheEditorMeant) {
  // A hex escape takes in every hex digit that follows, so a literal is split before a letter such
  // as a or d. In the stray-byte row the valid pair C3 A9 is not kept as é: the lone E9 makes all
  // three bytes Windows-1252, which gives Ã, © and é.
  const DecodingCase cases[] = {
      {"plain UTF-8 stays", "Caf\xC3\xA9 op de hoek\n", "Caf\xC3\xA9 op de hoek\n", false, false, false},
      {"Latin-1 is read as Windows-1252", "Caf\xE9 op de hoek", "Caf\xC3\xA9 op de hoek", true, false, false},
      {"Windows-1252 quotes and euro", "\x93" "a\x94 \x80", "\xE2\x80\x9C" "a\xE2\x80\x9D \xE2\x82\xAC", true, false,
       false},
      {"a byte unassigned in Windows-1252 keeps its number", "\x81", "\xC2\x81", true, false, false},
      {"one stray byte turns the whole file", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9", true, false, false},
      {"leading byte-order mark dropped", "\xEF\xBB\xBF" "date;x", "date;x", false, true, false},
      {"a byte-order mark further on stays", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF", false, false, false},
      {"CRLF and lone CR become LF", "a\r\n\r\nb\rc\r", "a\n\nb\nc\n", false, false, true},
      {"all at once", "\xEF\xBB\xBF\xE9\r\n", "\xC3\xA9\n", true, true, true},
      {"empty", "", "", false, false, false},
  };
  for (const DecodingCase& c : cases) {
    const base::DecodedText decoded = base::decodeEditedText(c.bytes);
    EXPECT_EQ(decoded.text, c.text) << c.name;
    EXPECT_EQ(decoded.fromWindows1252, c.windows1252) << c.name;
    EXPECT_EQ(decoded.hadByteOrderMark, c.byteOrderMark) << c.name;
    EXPECT_EQ(decoded.hadCarriageReturns, c.carriageReturns) << c.name;
  }
}

}  // namespace
