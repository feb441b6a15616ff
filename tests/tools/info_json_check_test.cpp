/*
 * Runs infoJsonWarnings on JSON texts and matches the warnings it returns, one substring per
 * warning and in order. A text that cannot be used as a whole gives a single warning, while a
 * readable object gives one for each member that is unknown or of the wrong kind.
 */
#include "tools/internal/checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(InfoJsonWarnings, CleanFilesInAnyLetterCaseGiveNone) {
  // Member names match in any letter case, and null is accepted for both lists. The release year
  // and "nr" are text here; a bare number for the year draws a warning further down.
  for (const char* content : {
           R"({})",
           R"({"Name": "Rood Licht", "Links": {"Spotify": "https://x"}})",
           R"({"name": "a", "RELEASE": "2016", "path": "a", "songs": [{"title": "t", "Lyrics": ["x"], "nr": "1", "PATH": "t"}]})",
           R"({"Songs": null, "Links": null})",
       }) {
    EXPECT_THAT(tools::infoJsonWarnings(content), IsEmpty()) << content;
  }
}

TEST(InfoJsonWarnings, WholeFileIgnored) {
  // Even a trailing comma costs the whole file, so its one warning names no member.
  const std::pair<const char*, const char*> cases[] = {
      {"", "not valid JSON"},
      {R"({"Name": "a",})", "not valid JSON"},
      {R"(["Name"])", "top level is not an object"},
      {R"("Name")", "top level is not an object"},
  };
  for (const auto& [content, expected] : cases) {
    EXPECT_THAT(tools::infoJsonWarnings(content), ElementsAre(HasSubstr(expected))) << content;
  }
}

TEST(InfoJsonWarnings, NamesEverySlipInDocumentOrder) {
  // Elements and stanzas count from 1: the bare text is element 2 of the songs, and the 5 in
  // ["ok", 5] is stanza 2 of element 3. A misspelt "Lyric" is reported as unused, whatever its
  // value.
  const char* content = R"({
    "Nmae": "typo",
    "Release": 2016,
    "Songs": [{"Title": 3, "Lyric": []}, "not a song", {"Lyrics": ["ok", 5]}],
    "Links": {"Web": true}
  })";
  EXPECT_THAT(tools::infoJsonWarnings(content),
              ElementsAre(HasSubstr("member \"Nmae\" is not used"), HasSubstr("\"Release\" is a number"),
                          HasSubstr("\"Songs\" element 1 member \"Title\" is a number"),
                          HasSubstr("\"Songs\" element 1 member \"Lyric\" is not used"),
                          HasSubstr("\"Songs\" element 2 is text, not an object"),
                          HasSubstr("element 3 member \"Lyrics\" stanza 2 is a number"),
                          HasSubstr("link \"Web\" is a boolean")));
}

TEST(InfoJsonWarnings, WrongKindsOfTheListsAreNamed) {
  // A list of the wrong kind gives one warning for itself, and the check goes on to the next
  // member.
  EXPECT_THAT(tools::infoJsonWarnings(R"({"Songs": {}, "Links": []})"),
              ElementsAre(HasSubstr("\"Songs\" is an object, not a list"),
                          HasSubstr("\"Links\" is a list, not an object")));
}

}  // namespace
