// The server out of descriptors: accept fails with "too many open files" while
// a connection waits; the server logs it and tries again after a growing pause,
// and serves the connection once accepting works again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "failing_accept.hpp"
#include "support/http_client.hpp"
#include "support/log_capture.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"
#include "support/unix_listener.hpp"
#include "web/router.hpp"
#include "web/server.hpp"

namespace {

// How often `text` occurs in `log` from byte `from` on.
std::size_t countFrom(const std::string& log, std::size_t from, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text, from); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

TEST(AcceptOutOfDescriptors, LogsRetriesWithGrowingPausesAndServesOnceAcceptingWorks) {
  web::Router router(web::Mode::Release);
  router.get("/page", "page", [](web::Context& c) { c.write("page"); });
  const std::string path = testsupport::makeTempDir("web-emfile") + "/s.sock";
  web::Server server(router, 2);
  server.start(testsupport::listenAt(path));
  testsupport::LogCapture capture;
  const std::string refused = std::string("http: Accept error: accept: ") + std::strerror(EMFILE) + "; retrying in ";

  // Twice, to see that a success starts the pauses again from the shortest.
  for (int round = 0; round < 2; ++round) {
    const std::size_t logStart = capture.text().size();
    std::optional<testsupport::HttpClient> client;
    {
      webtest::FailingAccept outOfDescriptors(EMFILE);
      client.emplace(path);
      ASSERT_TRUE(client->send("GET", "/page"));
      ASSERT_TRUE(testsupport::waitFor([&] { return countFrom(capture.text(), logStart, refused + "20ms\n") > 0; }))
          << capture.text();
    }
    const std::string log = capture.text();
    const std::size_t first = log.find(refused + "5ms\n", logStart);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(refused + "10ms\n", first), std::string::npos) << log;
    EXPECT_EQ(countFrom(log, logStart, refused + "5ms\n"), 1u) << "the pause grows, the loop does not spin";

    auto answer = client->readAnswer();
    ASSERT_TRUE(answer) << "round " << round;
    EXPECT_EQ(answer->body, "page");
  }
  testsupport::HttpClient later(path);
  auto answer = later.request("GET", "/page");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "page");
}

}  // namespace
