// A mistake in the album tree never takes the site down: every route still
// answers, the album list shows what could be read and the log names the fault
// once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

using testsupport::Process;
using testsupport::TempRoot;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Steps on by one character, so overlapping matches count as well: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct AlbumFault {
  const char* name;
  std::function<void(const TempRoot&)> breakRoot;  // on albums 2016_A and 2018_B
  // An album shows as its name in brackets, without the year prefix; [B][A] puts 2018 before 2016.
  const char* listed;  // the album list's body
  // Null when no song is left to ask for.
  const char* song;    // a song address that still shows
  const char* logged;  // in the log exactly once
};

TEST(AlbumFaults, EveryRouteAnswersAndTheListShowsWhatCouldBeRead) {
  // A stray file or an unreadable lyric leaves both albums in the list; a missing info.json takes
  // out just its own album, and a missing folder gives an empty list, not an error page.
  const AlbumFault faults[] = {
      {"a plain file among the albums", [](const TempRoot& r) { r.write("data/albums/notes.txt", "x"); },
       "[B][A]", "/albums/a/een", "data/albums/notes.txt: not a directory"},
      {"an album without info.json",
       [](const TempRoot& r) { std::filesystem::remove(r.file("data/albums/2018_B/info.json")); }, "[A]",
       "/albums/a/een", "data/albums/2018_B/info.json: no such file or directory"},
      {"a lyric entry that cannot be read",
       [](const TempRoot& r) { std::filesystem::create_directory(r.file("data/albums/2016_A/02_Twee.lyric")); },
       "[B][A]", "/albums/b/een", "data/albums/2016_A/02_Twee.lyric: is a directory"},
      {"no albums folder", [](const TempRoot& r) { std::filesystem::remove_all(r.file("data/albums")); }, "",
       nullptr, "data/albums: no such file or directory"},
  };
  for (const AlbumFault& fault : faults) {
    // A new root for each fault, so that the tree and the log hold one fault at a time.
    TempRoot root;
    root.write("templates/index.html", "thuis");
    // Bare templates make the page body comparable as a whole.
    root.write("templates/albums.html", "{{range .albums}}[{{.Name}}]{{end}}");
    root.write("templates/song.html", "{{.song.Title}}");
    root.write("templates/404.html", "niet gevonden");
    root.write("data/solamira_tour.csv", "date;city;venue;link;flags\n");
    for (const char* album : {"2016_A", "2018_B"}) {
      const std::string folder = std::string("data/albums/") + album + "/";
      root.write(folder + "info.json", "{}");
      root.write(folder + "01_Een.lyric", "la");
    }
    // Done after the tree is complete and before the server starts, so the server meets the fault
    // from its first request.
    fault.breakRoot(root);
    Process server(testsupport::siteBinary(), {root.path}, {{"MIREL_MODE", "release"}});
    // Requests sent before the server has announced itself could fail.
    ASSERT_TRUE(testsupport::waitFor([&] { return server.out().find("Running...") != std::string::npos; }))
        << fault.name << "\n" << server.err();
    testsupport::HttpClient client(root.file("run/mirel.sock"));
    // Asked three times to show that repeated requests neither change the list nor log the fault
    // again; the log is counted at the end.
    for (int i = 0; i < 3; ++i) {
      const auto list = client.request("GET", "/albums");
      ASSERT_TRUE(list) << fault.name;
      EXPECT_EQ(list->status, 200) << fault.name;
      EXPECT_EQ(list->body, fault.listed) << fault.name;
    }
    if (fault.song != nullptr) {
      const auto song = client.request("GET", fault.song);
      ASSERT_TRUE(song) << fault.name;
      EXPECT_EQ(song->status, 200) << fault.name;
      EXPECT_EQ(song->body, "Een") << fault.name;
    }
    // Some of these addresses have no page: a 404 passes, a server error does not.
    for (const char* other : {"/", "/albums/b/twee", "/sola-mira", "/nothing"}) {
      const auto answer = client.request("GET", other);
      ASSERT_TRUE(answer) << fault.name << ": " << other;
      EXPECT_LT(answer->status, 500) << fault.name << ": " << other;
    }
    EXPECT_EQ(occurrences(server.err(), fault.logged), 1u) << fault.name << "\n" << server.err();
    // A zero wait that reports no exit means that the process survived the requests above.
    EXPECT_FALSE(server.wait(std::chrono::milliseconds(0))) << fault.name << ": the server still runs";
    std::filesystem::remove_all(root.path);
  }
}

}  // namespace
