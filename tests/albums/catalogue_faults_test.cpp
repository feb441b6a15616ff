// A mistake in the album tree costs only the entry it is in: the rest of the
// catalogue loads, and the loader names the entry and the cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "album_tree.hpp"
#include "albums/catalogue.hpp"
#include "albums/file_access.hpp"
#include "support/log_capture.hpp"

namespace {

using albumtest::AlbumTree;

// Each album as "Release_Name:song,song", for compact expectations.
std::vector<std::string> shape(const albums::AlbumList& list) {
  // A song shows as its path and a comma, so the comma also trails the last one. An album that
  // loaded without songs would still show, as "2016_A:".
  std::vector<std::string> out;
  for (const auto& album : list) {
    std::string line = album->Release + "_" + album->Name + ":";
    for (const albums::Song& song : album->Songs) line += song.Path + ",";
    out.push_back(line);
  }
  return out;
}

// One way to damage a sound tree of two albums, and what must be left of it. An empty `skipped`
// means that no line at all may be reported.
struct BrokenTree {
  const char* name;
  std::function<void(const AlbumTree&)> breakTree;  // on a tree of 2016_A and 2018_B
  std::vector<std::string> loaded;
  std::vector<std::string> skipped;  // a part of each skip line, in order
};

TEST(CatalogueFaults, TheBrokenEntryIsPassedOverAndTheRestLoads) {
  // The lists start with 2018_B because newer folders come first. In the last row info.json breaks
  // off inside its object, yet the album loads under the name its folder gives; a missing
  // info.json, in contrast, costs the whole album.
  const BrokenTree cases[] = {
      {"a plain file among the albums",
       [](const AlbumTree& t) { t.root.write("data/albums/notes.txt", "todo"); },
       {"2018_B:een,", "2016_A:een,twee,"},
       {"album left out, not a readable folder: open ", "/data/albums/notes.txt: not a directory"}},
      {"an album without info.json",
       [](const AlbumTree& t) { std::filesystem::remove(t.root.file("data/albums/2018_B/info.json")); },
       {"2016_A:een,twee,"},
       {"album left out, no readable info.json: open ",
        "/data/albums/2018_B/info.json: no such file or directory"}},
      {"a lyric entry that is a folder",
       [](const AlbumTree& t) { std::filesystem::create_directory(t.root.file("data/albums/2016_A/03_Drie.lyric")); },
       {"2018_B:een,", "2016_A:een,twee,"},
       {"album song left out: read ", "/data/albums/2016_A/03_Drie.lyric: is a directory"}},
      {"no albums folder", [](const AlbumTree& t) { std::filesystem::remove_all(t.albumsFolder()); }, {},
       {"no albums: the albums folder cannot be listed: open ", "/data/albums: no such file or directory"}},
      {"info.json that is not json",  // passed over silently, as before: the album shows as named
       [](const AlbumTree& t) { t.root.write("data/albums/2018_B/info.json", "{\"Name\": "); },
       {"2018_B:een,", "2016_A:een,twee,"},
       {}},
  };
  for (const BrokenTree& c : cases) {
    AlbumTree tree;
    tree.addAlbum("2016_A", {"01_Een.lyric", "02_Twee.lyric"});
    tree.addAlbum("2018_B", {"01_Een.lyric"}, R"({"Name": "B"})");
    c.breakTree(tree);
    std::vector<std::string> lines;
    const albums::AlbumList list =
        albums::loadAlbumTree(tree.root.path, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(shape(list), c.loaded) << c.name;
    // The list is in memory by now, and the ASSERT below leaves the test at once when it fails, so
    // the tree is removed before it.
    std::filesystem::remove_all(tree.root.path);
    if (c.skipped.empty()) {
      EXPECT_TRUE(lines.empty()) << c.name << ": " << testing::PrintToString(lines);
      continue;
    }
    // One fault gives one line and nothing besides. The ASSERT also guards lines[0] below, which
    // would be out of range on an empty vector.
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << testing::PrintToString(lines);
    // The parts are matched one by one because the path of the temporary root stands between them
    // in the line.
    for (const std::string& part : c.skipped) {
      EXPECT_NE(lines[0].find(part), std::string::npos) << c.name << ": " << lines[0];
    }
  }
}

// A link in the album tree would publish the file it points to (the settings
// with the payments token, /etc/passwd) as a song page: it is never followed.
TEST(CatalogueFaults, LinksInTheTreeAreLeftOutWithALineNamingThem) {
  struct LinkCase {
    const char* name;
    const char* linkPath;  // below the root
    bool toFolder;
    std::vector<std::string> loaded;
  };
  // Each row puts the link where a different kind of entry is expected. A linked lyric costs only
  // that song; a linked album folder or info.json costs the whole album.
  const LinkCase cases[] = {
      {"a lyric file linking to the settings", "data/albums/2016_A/03_Drie.lyric", false,
       {"2018_B:een,", "2016_A:een,twee,"}},
      {"an album folder linking elsewhere", "data/albums/2020_C", true, {"2018_B:een,", "2016_A:een,twee,"}},
      {"an info.json linking to the settings", "data/albums/2018_B/info.json", false, {"2016_A:een,twee,"}},
  };
  for (const LinkCase& c : cases) {
    AlbumTree tree;
    tree.addAlbum("2016_A", {"01_Een.lyric", "02_Twee.lyric"});
    tree.addAlbum("2018_B", {"01_Een.lyric"}, R"({"Name": "B"})");
    tree.root.write("data/config/config.yaml", "mollie_token: live_secret\n");
    // The ".." leads out of the albums folder, to data/elsewhere/2020_C. The target is a complete
    // album with its own info.json, so only the link can be the reason that it does not load.
    tree.addAlbum("../elsewhere/2020_C", {"01_Geheim.lyric"});
    const std::string link = tree.root.file(c.linkPath);
    // Only the info.json row has a file here, which must go first because a link cannot be created
    // over an existing path. In the other rows remove finds nothing and returns false.
    std::filesystem::remove(link);
    if (c.toFolder) {
      std::filesystem::create_directory_symlink(tree.root.file("data/elsewhere/2020_C"), link);
    } else {
      std::filesystem::create_symlink(tree.root.file("data/config/config.yaml"), link);
    }
    std::vector<std::string> lines;
    const albums::AlbumList list =
        albums::loadAlbumTree(tree.root.path, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(shape(list), c.loaded) << c.name;
    ASSERT_EQ(lines.size(), 1u) << c.name << ": " << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("symbolic link is never followed"), std::string::npos) << lines[0];
    // The line has to end with the path of the link itself, not with that of its target, so it
    // points at the entry to mend.
    EXPECT_TRUE(lines[0].ends_with(link)) << lines[0];
    for (const auto& album : list) {
      for (const albums::Song& song : album->Songs) {
        // Checks the content as well as the shape: a settings file read through the link would
        // show up as a stanza holding this token.
        for (const std::string& stanza : song.Lyrics) EXPECT_EQ(stanza.find("live_secret"), std::string::npos);
      }
    }
    std::filesystem::remove_all(tree.root.path);
  }
}

// A link swapped in after the listing is refused when the file is opened.
TEST(CatalogueFaults, AFolderOpensNoLinkSwappedInAfterItsListing) {
  AlbumTree tree;
  tree.addAlbum("2016_A", {"01_Een.lyric"});
  tree.root.write("data/config/config.yaml", "mollie_token: live_secret\n");
  auto albumsFolder = albums::TreeFolder::open(tree.albumsFolder());
  ASSERT_TRUE(albumsFolder) << albumsFolder.error();
  auto album = albumsFolder.value().folder("2016_A");
  ASSERT_TRUE(album) << album.error();
  const albums::FolderListing listing = album.value().list();
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing.value().names, (std::vector<std::string>{"01_Een.lyric", "info.json"}));

  const std::string lyric = tree.root.file("data/albums/2016_A/01_Een.lyric");
  // Only what stands behind the name changes, so the listing taken above still looks valid and the
  // refusal has to come from readFile.
  std::filesystem::remove(lyric);
  std::filesystem::create_symlink(tree.root.file("data/config/config.yaml"), lyric);
  std::string text;
  const base::Status<base::FileError> read = album.value().readFile("01_Een.lyric", text);
  ASSERT_FALSE(read);
  // The failure belongs to the opening, before a byte was read; `text` staying empty below agrees
  // with that.
  EXPECT_TRUE(read.error().isOpen());
  EXPECT_EQ(text, "");
  std::filesystem::remove_all(tree.root.path);
}

// While no album loads, every request lists the folder again; the fault is
// still logged only once.
TEST(CatalogueFaults, GetAlbumsLogsEachFaultOnceWhileListingAgain) {
  // The only album lacks its info.json, so no call ends with a list worth keeping and three calls
  // make three listings. The exact count presumes a counter that no earlier test has raised.
  AlbumTree tree;
  tree.addAlbum("2016_A", {"01_Een.lyric"});
  std::filesystem::remove(tree.root.file("data/albums/2016_A/info.json"));
  testsupport::LogCapture capture;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(albums::getAlbums(tree.root.path).empty());
  const std::string log = capture.text();
  EXPECT_EQ(albums::catalogueListings(), 3u);
  const std::string fault = "/data/albums/2016_A/info.json: no such file or directory";
  const std::size_t first = log.find(fault);
  ASSERT_NE(first, std::string::npos) << log;
  // A search from one past the first hit must find nothing, so the three listings share a single
  // log line.
  EXPECT_EQ(log.find(fault, first + 1), std::string::npos) << log;

  tree.root.write("data/albums/2016_A/info.json", "{}");
  // With the file back, the next call picks the album up without a restart. "{}" sets no field, so
  // the folder name alone gives "2016_A".
  EXPECT_EQ(shape(albums::getAlbums(tree.root.path)), std::vector<std::string>{"2016_A:een,"});
  std::filesystem::remove_all(tree.root.path);
}

}  // namespace
