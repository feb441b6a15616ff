/*
 * Checks how an album tree on disk becomes the catalogue in memory: the order of entries, the
 * fields taken from names and info.json, the lookups, the text encodings, and when the folder is
 * listed at all. Apart from the encoding test, the tests go through getAlbums, which keeps its
 * list once an album has loaded. The exact listing counts hold only where no earlier call has
 * raised the counter. The encoding test calls loadAlbumTree, which returns a list and reports
 * through a callback, so it can load one tree after another.
 */
#include "albums/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include "album_tree.hpp"

namespace {

using albumtest::AlbumTree;

std::vector<std::string> folderOrder(const albums::AlbumList& list) {
  std::vector<std::string> names;
  for (const auto& album : list) names.push_back(album->Release + "_" + album->Name);
  return names;
}

// The folders are added in an order that is neither the expected one nor its reverse, so creation
// order cannot pass for sorting. ".git" gets an info.json like the others, so only its leading dot
// keeps it out.
TEST(Catalogue, NewestFolderFirstAndHiddenEntriesPassedOver) {
  AlbumTree tree;
  tree.addAlbum("2014_A");
  tree.addAlbum("2019_B");
  tree.addAlbum("2016_C");
  tree.addAlbum(".git");
  const albums::AlbumList& list = albums::getAlbums(tree.root.path);
  EXPECT_EQ(folderOrder(list), (std::vector<std::string>{"2019_B", "2016_C", "2014_A"}));
}

TEST(Catalogue, FolderAndFileNamesGiveTheFields) {
  AlbumTree tree;
  tree.addAlbum("Live");
  // In byte order "." comes before the digits and "0" before "_", which puts ".lyric" first and
  // "10_y" ahead of "1_z".
  tree.addAlbum("2016_Rood_Licht", {"10_y.lyric", "03_Zonder_Jou.lyric", "1_z.lyric", ".lyric"});
  tree.root.write("data/albums/2016_Rood_Licht/cover.jpg", "\xFF\xD8");
  const albums::AlbumList& list = albums::getAlbums(tree.root.path);
  ASSERT_EQ(list.size(), 2u);

  // "Live" leads because the order is descending and a letter ranks above a digit. Without a "_"
  // the whole name becomes the release, and name and path stay empty.
  const albums::Album& live = *list[0];
  EXPECT_EQ(live.Release, "Live");
  EXPECT_EQ(live.Name, "");
  EXPECT_EQ(live.Path, "");

  const albums::Album& rood = *list[1];
  EXPECT_EQ(rood.Name, "Rood Licht");
  EXPECT_EQ(rood.Path, "rood-licht");
  std::vector<std::string> files;
  for (const auto& song : rood.Songs) files.push_back(song.NR + "_" + song.Title);
  // byte order of the file names, not numeric order; ".lyric" alone is a song
  EXPECT_EQ(files, (std::vector<std::string>{"_", "03_Zonder Jou", "10_y", "1_z"}));
  // addAlbum writes "couplet\n\nrefrein\n": the blank line separates the stanzas and is dropped,
  // while the final line end stays with the last one.
  EXPECT_EQ(rood.Songs[1], (albums::Song{"Zonder Jou", {"couplet", "refrein\n"}, "zonder-jou", "03"}));
}

TEST(Catalogue, InfoJsonAppliesAndAnUnreadableOneIsPassedOver) {
  AlbumTree tree;
  // The lower-case key "name" still sets Name, but Path remains "a" from the folder: renaming an
  // album here does not move its address.
  tree.addAlbum("2016_A", {"01_x.lyric"}, R"({"name": "Anders", "Links": {"Shop": "/preorder"}})");
  tree.addAlbum("2017_B", {"01_x.lyric"}, "not json");
  tree.addAlbum("2018_C", {"01_x.lyric"});
  std::filesystem::remove(tree.root.file("data/albums/2018_C/info.json"));
  std::filesystem::create_directory(tree.root.file("data/albums/2018_C/info.json"));
  const albums::AlbumList& list = albums::getAlbums(tree.root.path);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->Name, "C");  // info.json is a folder: reading fails, nothing applies
  EXPECT_EQ(list[1]->Name, "B");
  EXPECT_EQ(list[2]->Name, "Anders");
  EXPECT_EQ(list[2]->Path, "a");
  EXPECT_EQ(list[2]->Links.at("Shop"), "/preorder");
}

// The values asked for are lower-cased, the stored slugs are not. "Caps-Path" is therefore sought
// as "caps-path" and misses the album whose info.json set that very path.
TEST(Catalogue, LookupsLowerCaseTheValue) {
  AlbumTree tree;
  tree.addAlbum("2016_Rood_Licht", {"03_Zonder_Jou.lyric"});
  tree.addAlbum("2020_Ölfjäll", {"01_Één.lyric"});
  tree.addAlbum("2021_Caps", {}, R"({"Path": "Caps-Path"})");
  tree.addAlbum("Live", {"01.lyric"});
  const albums::AlbumList& list = albums::getAlbums(tree.root.path);

  const albums::SongPlace rood = albums::findSong(list, "Rood-Licht", "Zonder-JOU");
  ASSERT_NE(rood.album, nullptr);
  EXPECT_EQ(rood.album->Name, "Rood Licht");
  ASSERT_NE(rood.song, nullptr);
  EXPECT_EQ(rood.song->Title, "Zonder Jou");
  EXPECT_EQ(list.at(rood.albumIndex).get(), rood.album);
  EXPECT_EQ(&rood.album->Songs.at(rood.songIndex), rood.song);
  // A blank does not match the dash of the slug. The album is still returned, so a caller can tell
  // an unknown song from an unknown album.
  const albums::SongPlace unknownSong = albums::findSong(list, "rood-licht", "zonder jou");
  EXPECT_EQ(unknownSong.album, rood.album);
  EXPECT_EQ(unknownSong.song, nullptr);

  EXPECT_NE(albums::findSong(list, "ÖLFJÄLL", "ÉÉN").song, nullptr);

  // Capitals in a slug are unreachable.
  EXPECT_EQ(albums::findSong(list, "Caps-Path", "").album, nullptr);
  const albums::SongPlace unknownAlbum = albums::findSong(list, "onbekend", "");
  EXPECT_EQ(unknownAlbum.album, nullptr);
  EXPECT_EQ(unknownAlbum.song, nullptr);
  // A song named without "_" has no words: its address is its number part.
  EXPECT_EQ(albums::findSong(list, "", "").song, nullptr);
  const albums::SongPlace live = albums::findSong(list, "", "01");
  ASSERT_NE(live.album, nullptr);
  EXPECT_EQ(live.album->Release, "Live");
  EXPECT_NE(live.song, nullptr);
}

// The empty folder is listed twice and the call that finds 2016_A makes it three. From then on the
// kept list is served, so 2017_B is not seen and the count stays at 3.
TEST(Catalogue, EmptyFolderIsListedAgainUntilAnAlbumLoads) {
  AlbumTree tree;
  EXPECT_TRUE(albums::getAlbums(tree.root.path).empty());
  EXPECT_TRUE(albums::getAlbums(tree.root.path).empty());
  EXPECT_EQ(albums::catalogueListings(), 2u);

  tree.addAlbum("2016_A");
  EXPECT_EQ(folderOrder(albums::getAlbums(tree.root.path)), std::vector<std::string>{"2016_A"});

  tree.addAlbum("2017_B");  // only after a restart
  EXPECT_EQ(folderOrder(albums::getAlbums(tree.root.path)), std::vector<std::string>{"2016_A"});
  EXPECT_EQ(albums::catalogueListings(), 3u);
}

TEST(Catalogue, ConcurrentFirstCallsLoadOnce) {
  AlbumTree tree;
  for (const char* folder : {"2014_A", "2015_B", "2016_C", "2017_D"}) {
    tree.addAlbum(folder, {"01_a.lyric", "02_b.lyric", "03_c.lyric"});
  }
  constexpr int kThreads = 24;
  // Holds every thread until all 24 have arrived, so that their first calls overlap as far as
  // possible.
  std::latch start(kThreads);
  std::vector<const albums::AlbumList*> seen(kThreads);
  std::vector<std::size_t> sizes(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each thread writes only its own slot of vectors sized beforehand, so no lock is needed;
      // the main thread reads them after the joins.
      seen[i] = &albums::getAlbums(tree.root.path);
      sizes[i] = seen[i]->size();  // a half-built list would show a short size
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(albums::catalogueListings(), 1u);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
    EXPECT_EQ(sizes[i], 4u) << "thread " << i;
  }
  EXPECT_EQ(folderOrder(*seen[0]), (std::vector<std::string>{"2017_D", "2016_C", "2015_B", "2014_A"}));
}

}  // namespace

namespace {

TEST(Catalogue, HandEditedFilesReadAsMeantAndOtherEncodingsAreLogged) {
  struct Case {
    const char* name;
    std::string lyric;
    std::vector<std::string> stanzas;
    bool logged;
  };
  // Line ends are unified before the stanzas are split: "a\r\rb" counts as "a\n\nb" and gives two.
  // The byte-order mark is a literal of its own because a directly following "a" would be read as
  // one more hex digit of its last escape.
  const Case cases[] = {
      {"UTF-8", "Caf\xC3\xA9\n\nb", {"Caf\xC3\xA9", "b"}, false},
      {"Latin-1", "Caf\xE9 op de hoek\n\nb", {"Caf\xC3\xA9 op de hoek", "b"}, true},
      {"byte-order mark", "\xEF\xBB\xBF" "a\n\nb", {"a", "b"}, false},
      {"Windows line ends", "a\r\nb\r\n\r\nc\r\n", {"a\nb", "c\n"}, false},
      {"old Mac line ends", "a\r\rb", {"a", "b"}, false},
  };
  for (const Case& c : cases) {
    AlbumTree tree;
    tree.addAlbum("2016_A", {}, "{\"Name\": \"Caf\xE9\"}");
    tree.root.write("data/albums/2016_A/01_Een.lyric", c.lyric);
    std::vector<std::string> lines;
    const albums::AlbumList list =
        albums::loadAlbumTree(tree.root.path, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_EQ(list.size(), 1u) << c.name;
    EXPECT_EQ(list[0]->Name, "Caf\xC3\xA9") << c.name << ": info.json in Latin-1";
    ASSERT_EQ(list[0]->Songs.size(), 1u) << c.name;
    EXPECT_EQ(list[0]->Songs[0].Lyrics, c.stanzas) << c.name;
    // info.json is in Latin-1 in every case and gets its own line, so `lines` is never empty; the
    // line about the song has to be found by its file name.
    const bool songLogged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("01_Een.lyric: not UTF-8; read as Windows-1252") != std::string::npos;
    });
    EXPECT_EQ(songLogged, c.logged) << c.name;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("info.json: not UTF-8") != std::string::npos;
    })) << c.name;
  }
}

}  // namespace
