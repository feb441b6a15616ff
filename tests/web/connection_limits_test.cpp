// What one connection may take: time for a request head, time waiting for the
// client, memory for heads still arriving, and each route's body size.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "site_routes.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"
#include "support/unix_listener.hpp"
#include "web/router.hpp"
#include "web/server.hpp"

namespace {

using namespace std::chrono_literals;

// The limit is inclusive: a body of 16 bytes is read, one of 17 is refused.
constexpr std::size_t kSmallBody = 16;

web::ServerOptions shortLimits() {
  web::ServerOptions options;
  options.ioThreads = 2;
  // One head of up to 1 MiB fits, with a little to spare; a second one does not.
  options.limits.headTimeout = 200ms;
  options.limits.idleTimeout = 400ms;
  // 1048576 + 65536 = 1114112 bytes, shared by all connections of the server.
  options.limits.headMemory = (1u << 20) + (64u << 10);
  return options;
}

class ConnectionLimitsTest : public ::testing::Test {
 protected:
  // The routes and the renderer are in place before the server starts, so no request can meet a
  // half-filled router.
  ConnectionLimitsTest() : router_(web::Mode::Release) {
    router_.setRenderer(&renderer_);
    webtest::installSiteRoutes(router_);
    // Echoes the body, so a test can see that all of it was read.
    router_.post("/small", "small", [](web::Context& c) { c.write(c.body()); }, web::Execution::IoThread,
                 kSmallBody);
    router_.get("/long", "long", [](web::Context& c) {
      // Longer than both limits: a request being answered is under neither.
      std::this_thread::sleep_for(600ms);
      c.write("done");
    }, web::Execution::Blocking);
    socketPath_ = testsupport::makeTempDir("web-limits-") + "/mirel.sock";
    server_.start(testsupport::listenAt(socketPath_));
  }

  // The order of these members matters: server_ is built from router_, and members are destroyed
  // in reverse, so the server goes before the router and the renderer it works with.
  webtest::FakeRenderer renderer_;
  web::Router router_;
  web::Server server_{router_, shortLimits()};
  std::string socketPath_;
};

// Both ways of announcing a body are tried on each side of the limit. Chunk sizes are hexadecimal:
// two chunks of "a" make 20 bytes and are refused, two of "8" make exactly 16 and are read.
TEST_F(ConnectionLimitsTest, ABodyOverItsRoutesLimitIsRefusedAndOneWithinIsRead) {
  struct Case {
    const char* name;
    std::string request;
    int status;
    std::string body;
  };
  const std::string head = "POST /small HTTP/1.1\r\nHost: x\r\n";
  const Case cases[] = {
      // No byte of the body is sent: the answer comes from the header alone.
      {"declared length over the limit", head + "Content-Length: 17\r\n\r\n", 413, ""},
      {"declared length at the limit", head + "Content-Length: 16\r\n\r\n0123456789abcdef", 200, "0123456789abcdef"},
      {"chunked body over the limit", head + "Transfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\na\r\n0123456789\r\n0\r\n\r\n",
       413, ""},
      {"chunked body at the limit", head + "Transfer-Encoding: chunked\r\n\r\n8\r\n01234567\r\n8\r\n89abcdef\r\n0\r\n\r\n",
       200, "0123456789abcdef"},
  };
  for (const Case& c : cases) {
    // A new connection for each case, so that unread bytes of a refused body cannot be taken for
    // the next request.
    testsupport::HttpClient client(socketPath_);
    ASSERT_TRUE(client.sendRaw(c.request)) << c.name;
    auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    // Only the status of a refusal is compared, not its body.
    if (c.status == 200) {
      EXPECT_EQ(answer->body, c.body) << c.name;
    }
  }
}

// Covers each state in which the server waits for the client: before the first byte, within a
// head, within a body and between requests.
TEST_F(ConnectionLimitsTest, AClientThatLetsALimitPassIsClosedWithoutAnAnswer) {
  struct Case {
    const char* name;
    std::string sent;
    bool answeredFirst;  // one whole request, answered, comes before the wait
  };
  const Case cases[] = {
      {"head never finished", "GET /albums HTTP/1.1\r\nHost: x\r\nX-Slow: a", false},
      {"idle after an answer", "GET /albums HTTP/1.1\r\nHost: x\r\n\r\n", true},
      {"body never finished", "POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", false},
      {"nothing sent at all", "", false},
  };
  for (const Case& c : cases) {
    testsupport::HttpClient client(socketPath_);
    if (!c.sent.empty()) {
      ASSERT_TRUE(client.sendRaw(c.sent)) << c.name;
    }
    // The answer is read off first, so that whatever arrives afterwards would be something the
    // server sent on closing.
    if (c.answeredFirst) {
      ASSERT_TRUE(client.readAnswer()) << c.name;
    }
    std::string received;
    // The 10 seconds only bound a failing run; the limits themselves are 200 and 400 ms.
    EXPECT_TRUE(client.waitForClose(&received, 10s)) << c.name;
    EXPECT_EQ(received, "") << c.name;
  }
  // Polled, because the client may see the close before the server has given back the memory of
  // the unfinished heads.
  EXPECT_TRUE(testsupport::waitFor([&] { return server_.headMemoryHeld() == 0; }, 10s));
}

TEST_F(ConnectionLimitsTest, ARequestBeingAnsweredIsUnderNoTimeLimit) {
  testsupport::HttpClient client(socketPath_);
  auto answer = client.request("GET", "/long");
  ASSERT_TRUE(answer);
  // The handler takes 600 ms, so a whole answer shows that neither the 200 ms nor the 400 ms limit
  // cut it off.
  EXPECT_EQ(answer->body, "done");
}

// Each partial head holds a little over 614400 bytes. One fits in the 1114112 allowed, but two
// would need more than 1228800, so the second is refused while the first stays intact.
TEST_F(ConnectionLimitsTest, HeadsInFlightShareTheHeadMemoryAndGiveItBack) {
  const std::string partialHead = "GET /albums HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(600u << 10, 'a');
  testsupport::HttpClient first(socketPath_);
  ASSERT_TRUE(first.sendRaw(partialHead));
  // The first head must be counted before the second is sent; otherwise either of the two could be
  // the one refused.
  ASSERT_TRUE(testsupport::waitFor([&] { return server_.headMemoryHeld() >= (600u << 10); }, 10s));

  testsupport::HttpClient second(socketPath_);
  // The result is not checked: the server may refuse and close before it has taken all the bytes,
  // and the answer is what counts.
  second.sendRaw(partialHead);
  auto refused = second.readAnswer();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);

  // Ends the X-Big line and, with the empty line, the head.
  ASSERT_TRUE(first.sendRaw("\r\n\r\n"));
  auto served = first.readAnswer();
  ASSERT_TRUE(served) << "the head that fits is served";
  EXPECT_EQ(served->status, 200);
  // The connection is still open, so up to 8 KiB may stay counted; the 600 KiB of the head must be
  // gone.
  EXPECT_TRUE(testsupport::waitFor([&] { return server_.headMemoryHeld() <= (8u << 10); }, 10s))
      << server_.headMemoryHeld() << " bytes still held after the head was served";
}

}  // namespace
