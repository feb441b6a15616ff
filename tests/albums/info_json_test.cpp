/*
 * Checks how an info.json text changes an album that its folder has already filled. The tests go
 * through applied, which starts from a new folderAlbum each time, so nothing carries over between
 * texts. A text that does not parse, or is not an object, changes nothing; otherwise members are
 * matched in any letter case and applied in the order they stand. Null clears songs, lyrics and
 * links but leaves text fields alone.
 */
#include "albums/info_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using albums::Album;
using albums::Song;

// The album as the folder 2016_Rood_Licht with three lyric files gives it.
Album folderAlbum() {
  Album album{"Rood Licht", "2016", "rood-licht", {}, {}};
  // Song fields go in the order Title, Lyrics, Path, NR. The first song has two stanzas, so a
  // merge by position can be told from a replacement.
  album.Songs = {Song{"Een", {"e1", "e2"}, "een", "01"}, Song{"Twee", {"t1"}, "twee", "02"},
                 Song{"Drie", {"d1"}, "drie", "03"}};
  return album;
}

Album applied(const std::string& json) {
  Album album = folderAlbum();
  albums::applyInfoJson(album, json);
  return album;
}

class IgnoredContent : public testing::TestWithParam<std::string> {};

TEST_P(IgnoredContent, LeavesTheAlbumAsTheFolderGaveIt) {
  // Compares whole albums, so a change to a field the JSON does not mention also fails.
  EXPECT_EQ(applied(GetParam()), folderAlbum()) << "info.json: " << GetParam();
}

// Some texts hold a valid Name before the fault, such as the one with "trailing" after the object:
// none of it may stick, even though the first part is readable.
INSTANTIATE_TEST_SUITE_P(
    InfoJson, IgnoredContent,
    testing::Values("", "   ", "{", "{\"Name\": \"X\",}", "{\"Name\": \"X\"} trailing", "null",
                    "[{\"Name\": \"X\"}]", "\"Name\"", "42", "{}", "{\"Cover\": \"x.jpg\"}",
                    "{\"Name\": 5, \"Release\": null, \"Path\": [], \"Songs\": \"x\", "
                    "\"Links\": [\"a\"]}"));

TEST(InfoJson, NameInAnyLetterCaseKeepsPathAndRelease) {
  for (const char* member : {"Name", "name", "NAME", "nAmE"}) {
    const Album album = applied(std::string("{\"") + member + "\": \"Rood Licht (heruitgave)\"}");
    EXPECT_EQ(album.Name, "Rood Licht (heruitgave)") << member;
    // The slug is not worked out again from the new name, so existing addresses keep working.
    EXPECT_EQ(album.Path, "rood-licht") << member;
    EXPECT_EQ(album.Release, "2016") << member;
  }
}

TEST(InfoJson, WrongKindLeavesItsFieldAndTheRestStillApplies) {
  // Name2 shows that a member must match the whole field name, not just begin with it.
  const Album album = applied(R"({"Name": 5, "Release": "2017", "Path": "rood", "Name2": "x"})");
  EXPECT_EQ(album.Name, "Rood Licht");
  EXPECT_EQ(album.Release, "2017");
  EXPECT_EQ(album.Path, "rood");
}

TEST(InfoJson, LaterMemberForTheSameFieldWins) {
  EXPECT_EQ(applied(R"({"name": "Eerst", "NAME": "Later"})").Name, "Later");
}

TEST(InfoJson, SongsMergeByPosition) {
  // The array sets the number of songs: one element cuts three songs to one. That song keeps the
  // fields its element leaves out.
  const Album one = applied(R"({"Songs": [{"Title": "Nieuw"}]})");
  ASSERT_EQ(one.Songs.size(), 1u);
  EXPECT_EQ(one.Songs[0], (Song{"Nieuw", {"e1", "e2"}, "een", "01"}));

  const Album longer = applied(R"({"songs": [{}, 7, {"nr": "2b", "PATH": "twee-b"}, {"title": "Vier"}]})");
  ASSERT_EQ(longer.Songs.size(), 4u);
  EXPECT_EQ(longer.Songs[0], folderAlbum().Songs[0]);
  EXPECT_EQ(longer.Songs[1], folderAlbum().Songs[1]);  // not an object: a position, unchanged
  EXPECT_EQ(longer.Songs[2], (Song{"Drie", {"d1"}, "twee-b", "2b"}));
  EXPECT_EQ(longer.Songs[3], (Song{"Vier", {}, "", ""}));  // extra element starts empty

  EXPECT_TRUE(applied(R"({"Songs": []})").Songs.empty());
  // Null empties the list as [] does, whereas a value of another kind, such as the text in
  // IgnoredContent, leaves it as it was.
  EXPECT_TRUE(applied(R"({"Songs": null})").Songs.empty());
}

TEST(InfoJson, LyricsMergeByPositionAndNullClears) {
  const Album album =
      applied(R"({"Songs": [{"Lyrics": ["E1", 3, "E3"]}, {"Lyrics": null}, {"Lyrics": {}}]})");
  ASSERT_EQ(album.Songs.size(), 3u);
  // The 3 is not text but still takes up position 1, so "e2" stays there and "E3" extends the list
  // from two to three.
  EXPECT_EQ(album.Songs[0].Lyrics, (std::vector<std::string>{"E1", "e2", "E3"}));
  EXPECT_TRUE(album.Songs[1].Lyrics.empty());
  EXPECT_EQ(album.Songs[2].Lyrics, (std::vector<std::string>{"d1"}));
}

TEST(InfoJson, LinksAreAddedAndNonTextGetsAnEmptyAddress) {
  // The second member, "links", adds to what the first gave: three entries plus one make four.
  const Album album = applied(
      R"({"Links": {"Spotify": "https://s.example/a", "Shop": 12, "Leeg": null},
          "links": {"Bandcamp": "https://b.example/a"}})");
  EXPECT_EQ(album.Links, (std::map<std::string, std::string>{{"Bandcamp", "https://b.example/a"},
                                                             {"Leeg", ""},
                                                             {"Shop", ""},
                                                             {"Spotify", "https://s.example/a"}}));
  // Members apply in order, so the later null also removes the link set just before it.
  EXPECT_TRUE(applied(R"({"Links": {"a": "b"}, "LINKS": null})").Links.empty());
}

TEST(InfoJson, NullLeavesTextFieldsUnchanged) {
  const Album album = applied(R"({"Name": null, "Songs": [{"Title": null, "NR": "9"}]})");
  EXPECT_EQ(album.Name, "Rood Licht");
  ASSERT_EQ(album.Songs.size(), 1u);
  EXPECT_EQ(album.Songs[0].Title, "Een");
  EXPECT_EQ(album.Songs[0].NR, "9");
}

}  // namespace
