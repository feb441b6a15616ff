// An album tree that cannot be read ends the running server with status 1 on
// the first request that needs it, not at start.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

using testsupport::Process;
using testsupport::TempRoot;

struct BrokenContent {
  const char* name;
  const char* path;  // requested once the server runs
  std::function<void(const TempRoot&)> breakRoot;
  const char* printed;  // expected on standard output, before the fatal log line
  const char* logged;   // expected in the fatal log line on standard error
};

TEST(ContentFailure, EndsTheServerWithStatusOneOnFirstUse) {
  const BrokenContent cases[] = {
      {"plain file among the albums", "/albums",
       [](const TempRoot& r) { r.write("data/albums/notes.txt", "x"); }, "Error read songs: ",
       "data/albums/notes.txt: not a directory"},
      {"album without info.json", "/albums/a/b",
       [](const TempRoot& r) { r.write("data/albums/2020_A/01_B.lyric", "la"); },
       "Error info.json: ", "data/albums/2020_A/info.json: no such file or directory"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    root.write("templates/index.html", "{{range .events}}x{{end}}");
    root.write("templates/albums.html", "{{range .albums}}{{.Name}}{{end}}");
    root.write("templates/404.html", "niet gevonden");
    c.breakRoot(root);
    Process server(testsupport::siteBinary(), {root.path}, {{"MIREL_MODE", "release"}});
    ASSERT_TRUE(testsupport::waitFor([&] { return server.out().find("Running...") != std::string::npos; }))
        << c.name << "\n" << server.err();
    testsupport::HttpClient client(root.file("run/mirel.sock"));
    EXPECT_FALSE(client.request("GET", c.path)) << c.name << ": the request is never answered";
    auto exit = server.wait();
    ASSERT_TRUE(exit) << c.name;
    EXPECT_EQ(exit->exitCode, 1) << c.name;
    EXPECT_NE(server.out().find(c.printed), std::string::npos) << c.name << "\n" << server.out();
    EXPECT_NE(server.err().find(c.logged), std::string::npos) << c.name << "\n" << server.err();
    EXPECT_TRUE(std::filesystem::exists(root.file("run/mirel.sock"))) << c.name << ": no clean-up";
  }
}

}  // namespace
