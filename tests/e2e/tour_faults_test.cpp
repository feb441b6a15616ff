// A mistake in the tour file never takes the site down: the home page shows what
// could be read, the log names each fault once, and a fixed file shows on the
// next request without a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

using testsupport::Process;
using testsupport::TempRoot;

constexpr char kTourFile[] = "data/solamira_tour.csv";
constexpr char kHeader[] = "date;city;venue;link;flags\n";

// The search resumes one byte past the start of the last match, so overlapping matches count too:
// "aa" occurs twice in "aaa". A part that is absent gives 0.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct TourFault {
  const char* name;
  std::optional<std::string> content;  // nullopt: no tour file
  const char* shown;                    // the home page's body
  // Sought as a substring of the server's error output, so it may leave out whatever the log puts
  // around it.
  const char* logged;                   // in the log exactly once
};

TEST(TourFaults, HomePageShowsWhatCouldBeReadAndFollowsTheFix) {
  const TourFault faults[] = {
      {"no tour file", std::nullopt, "", "solamira_tour.csv: no such file or directory"},
      {"a separator lost", std::string(kHeader) + "2099-01-01;Ede;Zaal;\n2099-02-01;Epe;Kerk;;\n",
       "[Epe]", "line 2: wrong number of fields (5 expected, 4 found)"},
      {"a bare quote", std::string(kHeader) + "2099-01-01;Ede;Zaal \"A\";;\n2099-02-01;Epe;Kerk;;\n",
       "[Epe]", "line 2, column 21: bare quote in unquoted field"},
      {"a quote never closed",
       std::string(kHeader) + "2099-01-01;Ede;\"Zaal;;\n2099-02-01;Epe;Kerk;;\n", "[Epe]",
       "line 2, column 16: quoted field is never closed"},
      {"text after a closing quote",
       std::string(kHeader) + "2099-01-01;Ede;\"Zaal\" A;;\n2099-02-01;Epe;Kerk;;\n", "[Epe]",
       "line 2, column 21: extraneous or missing quote in quoted field"},
      {"a blank line among the shows",
       std::string(kHeader) + "2099-01-01;Ede;Zaal;;\n \n2099-02-01;Epe;Kerk;;\n", "[Ede][Epe]",
       "line 3: wrong number of fields (5 expected, 1 found)"},
  };
  // The empty line at the end does no harm, whereas the line holding one blank in the last case
  // above counts as a record of one field.
  const std::string fixed = std::string(kHeader) + "2099-01-01;Ede;Zaal;;\n2099-02-01;Epe;Kerk;;\n\n";
  for (const TourFault& fault : faults) {
    // Each fault gets its own folder and its own server, so the count in the log cannot include
    // lines from an earlier case.
    TempRoot root;
    // The events come in groups: the outer range walks the groups and the inner one the shows, so
    // two shows print as [Ede][Epe] however they are grouped.
    root.write("templates/index.html", "{{range .events}}{{range .}}[{{.City}}]{{end}}{{end}}");
    root.write("templates/albums.html", "{{range .albums}}{{.Name}}{{end}}");
    root.write("templates/404.html", "niet gevonden");
    if (fault.content) root.write(kTourFile, *fault.content);
    Process server(testsupport::siteBinary(), {root.path}, {{"MIREL_MODE", "release"}});
    // The request below needs a listening server, so the test first waits for its start message on
    // standard output.
    ASSERT_TRUE(testsupport::waitFor([&] { return server.out().find("Running...") != std::string::npos; }))
        << fault.name << "\n" << server.err();
    testsupport::HttpClient client(root.file("run/mirel.sock"));
    // Three requests meet the same faulty file before the log is counted; a fault logged again per
    // request would give 3 instead of 1.
    for (int i = 0; i < 3; ++i) {
      const auto home = client.request("GET", "/");
      ASSERT_TRUE(home) << fault.name;
      EXPECT_EQ(home->status, 200) << fault.name;
      EXPECT_EQ(home->body, fault.shown) << fault.name;
    }
    const std::pair<const char*, int> others[] = {{"/albums", 200}, {"/sola-mira", 302}, {"/nothing", 404}};
    for (const auto& [other, status] : others) {
      const auto answer = client.request("GET", other);
      ASSERT_TRUE(answer) << fault.name << ": " << other;
      EXPECT_EQ(answer->status, status) << fault.name << ": " << other;
    }
    // Must come before the file is rewritten, while the log still covers just the one faulty
    // content.
    EXPECT_EQ(occurrences(server.err(), fault.logged), 1u) << fault.name << "\n" << server.err();

    root.write(kTourFile, fixed);
    const auto home = client.request("GET", "/");
    ASSERT_TRUE(home) << fault.name;
    EXPECT_EQ(home->body, "[Ede][Epe]") << fault.name << ": the fix shows without a restart";
    // A wait of zero only polls: no exit result means the process is still running.
    EXPECT_FALSE(server.wait(std::chrono::milliseconds(0))) << fault.name << ": the server still runs";
    std::filesystem::remove_all(root.path);
  }
}

}  // namespace
