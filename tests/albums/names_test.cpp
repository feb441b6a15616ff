/*
 * Pins how a folder or file name splits into a number and words, and how these become the slug of
 * an address. Parsing comes first; slugOf then works on the words alone, while songSlug falls back
 * on the number when there are none.
 */
#include "albums/names.hpp"

#include <gtest/gtest.h>

namespace {

// The input as a one-line escaped literal, for test names and failure messages.
std::string oneLine(std::string_view text) {
  // For a string outside plain ASCII googletest can add a second line showing it as text; the cut
  // drops that. Without a line end, find gives npos and the whole text stays.
  const std::string printed = testing::PrintToString(std::string(text));
  return printed.substr(0, printed.find('\n'));
}

struct NameCase {
  const char* name;
  const char* number;
  const char* words;
  const char* slug;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
  return out << oneLine(c.name);
}

class NameSplitting : public testing::TestWithParam<NameCase> {};

TEST_P(NameSplitting, GivesNumberWordsAndSlug) {
  const NameCase& c = GetParam();
  const albums::NameParts parts = albums::parseAlbumName(c.name);
  EXPECT_EQ(parts.number, c.number) << "name: " << c.name;
  EXPECT_EQ(parts.words, c.words) << "name: " << c.name;
  EXPECT_EQ(albums::slugOf(parts.words), c.slug) << "name: " << c.name;
}

// The first "_" ends the number, later ones become blanks, and the first "." cuts off the rest, so
// "04_Mr._Blauw.lyric" gives just "Mr". Lower-casing reaches beyond ASCII: "ÉTÉ" becomes "été".
INSTANTIATE_TEST_SUITE_P(
    Names, NameSplitting,
    testing::Values(NameCase{"2016_Rood_Licht", "2016", "Rood Licht", "rood-licht"},
                    NameCase{"03_Zonder_Jou.lyric", "03", "Zonder Jou", "zonder-jou"},
                    NameCase{"04_Mr._Blauw.lyric", "04", "Mr", "mr"},
                    NameCase{"Live", "Live", "", ""},
                    NameCase{"05_Twee__Keer.lyric", "05", "Twee  Keer", "twee--keer"},
                    NameCase{"_Intro", "", "Intro", "intro"},
                    NameCase{"07_", "07", "", ""},
                    NameCase{".lyric", "", "", ""},
                    NameCase{"2020_Ölfjäll_ÉTÉ", "2020", "Ölfjäll ÉTÉ", "ölfjäll-été"},
                    NameCase{"01_ΣΟΦΙΑ_Ω.lyric", "01", "ΣΟΦΙΑ Ω", "σοφια-ω"},
                    NameCase{"02_Привет_Мир.lyric", "02", "Привет Мир", "привет-мир"},
                    // only blanks become dashes; other punctuation and bad bytes stay
                    NameCase{"09_Ja!_Nee?_\xFF" "A", "09", "Ja! Nee? \xFF" "A", "ja!-nee?-\xFF" "a"},
                    NameCase{"10_Tab\there", "10", "Tab\there", "tab\there"}));

// "13 Met Spaties.lyric" has no "_", so all of it is the number part and the slug is made from
// that.
TEST(SongSlug, NameWithoutWordsIsAddressedByItsNumberPart) {
  const std::pair<const char*, const char*> cases[] = {
      {"03_Zonder_Jou.lyric", "zonder-jou"},
      {"13 Met Spaties.lyric", "13-met-spaties"},
      {"07_.lyric", "07"},
      {"Intro.lyric", "intro"},
      {".lyric", ""},
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(albums::songSlug(albums::parseAlbumName(name)), slug) << name;
}

}  // namespace
