// A page whose template fails at render time answers the site's own failure
// page with 500 in every mode, rather than a closed connection that the proxy
// would report as the whole site being down.
#include <gtest/gtest.h>

#include <string>

#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

using testsupport::Process;
using testsupport::TempRoot;

struct PageFailureCase {
  const char* mode;
  const char* failurePage;  // templates/500.html, or nullptr for none
  const char* body;         // what the failed page answers
};

TEST(PageFailure, AFailingTemplateAnswers500WithTheSitesPageOrBare) {
  const PageFailureCase cases[] = {
      {"release", "<p>deze pagina kan nu niet getoond worden</p>", "<p>deze pagina kan nu niet getoond worden</p>"},
      {"debug", "<p>deze pagina kan nu niet getoond worden</p>", "<p>deze pagina kan nu niet getoond worden</p>"},
      {"release", nullptr, ""},
  };
  for (const PageFailureCase& c : cases) {
    const std::string name = std::string(c.mode) + (c.failurePage ? " with a failure page" : " without");
    TempRoot root;
    root.write("templates/index.html", "thuis");
    root.write("templates/albums.html", "{{range .albums}}{{.Nmae}}{{end}}");
    root.write("templates/song.html", "{{.song.Title}}");
    root.write("templates/404.html", "niet gevonden");
    if (c.failurePage != nullptr) root.write("templates/500.html", c.failurePage);
    root.write("data/solamira_tour.csv", "date;city;venue;link;flags\n");
    root.write("data/albums/2016_A/info.json", "{}");
    root.write("data/albums/2016_A/01_Een.lyric", "la");
    Process server(testsupport::siteBinary(), {root.path}, {{"MIREL_MODE", c.mode}});
    ASSERT_TRUE(testsupport::waitFor([&] { return server.out().find("Running...") != std::string::npos; }))
        << name << "\n" << server.err();
    testsupport::HttpClient client(root.file("run/mirel.sock"));
    const auto failed = client.request("GET", "/albums");
    ASSERT_TRUE(failed) << name;
    EXPECT_EQ(failed->status, 500) << name;
    EXPECT_EQ(failed->body, c.body) << name;
    const auto song = client.request("GET", "/albums/a/een");
    ASSERT_TRUE(song) << name << ": the connection serves on";
    EXPECT_EQ(song->body, "Een") << name;
    EXPECT_NE(server.err().find("http: panic serving"), std::string::npos) << name << "\n" << server.err();
  }
}

}  // namespace
