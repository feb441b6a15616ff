/*
 * Tests web::Server end to end: a server listens on a Unix socket in a temporary directory, and
 * clients send it whole requests or raw bytes and check what comes back. The main fixture adds a
 * few probe routes to the site's, for failing, echoing and blocking, and starts the server once
 * they are all registered. Handlers run on server threads, so tests and handlers share only
 * atomics: a counter that tells how many handlers have started and a flag that lets them finish. A
 * second fixture can refuse new worker threads and set their limits. The last test covers stopping
 * the server.
 */
#include "web/server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "site_routes.hpp"
#include "support/http_client.hpp"
#include "support/log_capture.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"
#include "support/unix_listener.hpp"

namespace {

using testsupport::listenAt;

// Declaration order matters: members are destroyed in reverse, so server_ goes before the flags,
// the router and the renderer that its handlers use.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest() : router_(web::Mode::Release) {
    router_.setRenderer(&renderer_);
    webtest::installSiteRoutes(router_);
    // The renderer has no template of this name, so rendering fails in the middle of a request.
    router_.get("/broken", "broken", [](web::Context& c) { c.page(200, "missing.html", tmpl::Value{}); });
    router_.get("/throws", "throws", [](web::Context&) { throw std::runtime_error("out of luck"); },
                web::Execution::Blocking);
    router_.post("/echo", "echo", [](web::Context& c) { c.write(c.body()); });
    // Echoes a header field, which shows whether a field sent after the body was let into the
    // header.
    router_.post("/late-field", "lateField", [](web::Context& c) { c.write(c.header("X-Late")); });
    router_.get("/body-size", "bodySize", [](web::Context& c) { c.write(std::to_string(c.body().size())); });
    // The counter goes up before the wait begins, so a test can see how many of these handlers are
    // running at the same moment.
    router_.get("/slow", "slow", [this](web::Context& c) {
      ++waiting_;
      while (!release_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      c.write("slow");
    }, web::Execution::Blocking);
    socketPath_ = testsupport::makeTempDir("web-server-") + "/mirel.sock";
    // Started last, when the routes are in place, because requests are served on other threads
    // from here on.
    server_.start(listenAt(socketPath_));
  }
  // Runs before the members are destroyed, so a handler still waiting in /slow can return even
  // when a test ended early on a failed assertion.
  ~ServerTest() override { release_ = true; }

  webtest::FakeRenderer renderer_;
  web::Router router_;
  std::atomic<int> waiting_{0};
  std::atomic<bool> release_{false};
  web::Server server_{router_, 2};
  std::string socketPath_;
};

// The document the fake renderer makes for a template. For 404.html it is 15 + 3 + 8 + 4 + 1 = 31
// bytes, the Content-Length expected below.
std::string page(std::string_view name) { return "<!DOCTYPE html><p>" + std::string(name) + "</p>\n"; }

TEST_F(ServerTest, NoRoutePageExactBytesAndHead) {
  testsupport::HttpClient client(socketPath_);
  auto get = client.request("GET", "/nothing");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->rawWithoutDate(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nDate: <date>\r\nContent-Length: 31\r\n\r\n" +
                page("404.html"));
  // HEAD announces the 31 bytes of the GET answer but sends none of them. The request after it, on
  // the same connection, would read garbage if a body had followed.
  auto head = client.request("HEAD", "/nothing");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->rawWithoutDate(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nDate: <date>\r\nContent-Length: 31\r\n\r\n");
  auto after = client.request("GET", "/albums/a/b");
  ASSERT_TRUE(after) << "the connection stays usable after HEAD";
  EXPECT_EQ(after->body, "songsHandler a b");
}

TEST_F(ServerTest, RedirectExactBytes) {
  testsupport::HttpClient client(socketPath_);
  // The query is carried into both the Location and the link. With its 11 characters of target the
  // body is 46 bytes long, the two closing newlines included.
  auto get = client.request("GET", "/albums/?x=1");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->rawWithoutDate(),
            "HTTP/1.1 301 Moved Permanently\r\nLocation: /albums?x=1\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Date: <date>\r\nContent-Length: 46\r\n\r\n<a href=\"/albums?x=1\">Moved Permanently</a>.\n\n");
  auto post = client.request("POST", "/preorder/bestellen/", {}, "product%5B2%5D=1");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->rawWithoutDate(),
            "HTTP/1.1 307 Temporary Redirect\r\nLocation: /preorder/bestellen\r\nDate: <date>\r\n"
            "Content-Length: 0\r\n\r\n");
}

TEST_F(ServerTest, PercentEscapesAreResolvedBeforeMatching) {
  testsupport::HttpClient client(socketPath_);
  // %20 becomes a blank and %6C the letter l, so the handler sees "sola mira" and "lied" as its
  // parameters.
  auto answer = client.request("GET", "/albums/sola%20mira/%6Cied");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "songsHandler sola mira lied");
}

TEST_F(ServerTest, AbandonedRequestSendsNothingAndClosesOnlyThatConnection) {
  // This connection has already served a request and is kept open across the failure, to show
  // later that it still works.
  testsupport::HttpClient idle(socketPath_);
  ASSERT_TRUE(idle.request("GET", "/albums"));
  testsupport::HttpClient client(socketPath_);
  ASSERT_TRUE(client.send("GET", "/throws"));
  // Starts as a text that is not empty, so the check for "" also proves that the call filled it
  // in.
  std::string received = "unset";
  ASSERT_TRUE(client.waitForClose(&received));
  EXPECT_EQ(received, "");
  testsupport::HttpClient fresh(socketPath_);
  auto answer = fresh.request("GET", "/albums");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  auto again = idle.request("GET", "/sola-mira");
  ASSERT_TRUE(again) << "other connections are not affected";
  EXPECT_EQ(again->body, "solaMira");
}

// A page that fails to render still gets an answer, unlike the exception from /throws, which
// closes the connection without a byte. If the failure page cannot be made either, what remains is
// a bare 500 without body or type.
TEST_F(ServerTest, FailedPageAnswersTheFailurePageWith500AndKeepsTheConnection) {
  struct Case {
    bool failurePage;
    const char* body;
    const char* type;
  };
  for (const Case& c : {Case{true, "<!DOCTYPE html><p>500.html</p>\n", "text/html; charset=utf-8"},
                        Case{false, "", ""}}) {
    renderer_.failurePage = c.failurePage;
    testsupport::HttpClient client(socketPath_);
    auto failed = client.request("GET", "/broken");
    ASSERT_TRUE(failed) << c.failurePage;
    EXPECT_EQ(failed->status, 500) << c.failurePage;
    EXPECT_EQ(failed->body, c.body) << c.failurePage;
    EXPECT_EQ(failed->header("Content-Type").value_or(""), c.type) << c.failurePage;
    // Without no-store a cache could go on showing the failure after the page works again.
    EXPECT_EQ(failed->header("Cache-Control").value_or(""), "no-store") << c.failurePage;
    auto after = client.request("GET", "/sola-mira");
    ASSERT_TRUE(after) << "the connection stays usable: " << c.failurePage;
    EXPECT_EQ(after->body, "solaMira");
  }
}

TEST_F(ServerTest, AbandonedRequestIsLogged) {
  testsupport::LogCapture capture;
  {
    testsupport::HttpClient client(socketPath_);
    ASSERT_TRUE(client.request("GET", "/broken?a=1"));
  }
  std::string log = capture.text();
  // The entry holds the reason, the type of the exception and the request line with its query, so
  // that the request can be found again.
  EXPECT_NE(log.find("http: panic serving @: test pages: no template \"missing.html\"\n"
                     "web::PageFailed while serving \"GET /broken?a=1 HTTP/1.1\"\n"),
            std::string::npos)
      << log;
}

TEST_F(ServerTest, MalformedRequestsGet400AndClose) {
  // One fault each: no valid request line, a field without a colon, a percent escape that is not
  // hexadecimal, and a length that is not a number.
  for (const char* bytes : {"GARBAGE\r\n\r\n", "GET /albums HTTP/1.1\r\nBad Header\r\n\r\n",
                            "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", "GET /albums HTTP/1.1\r\nContent-Length: x\r\n\r\n"}) {
    testsupport::HttpClient client(socketPath_);
    ASSERT_TRUE(client.sendRaw(bytes));
    auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << bytes;
    EXPECT_EQ(answer->status, 400) << bytes;
    EXPECT_EQ(answer->header("Connection"), "close") << bytes;
    // After a request that cannot be parsed there is no telling where the next one starts, so the
    // connection has to end.
    EXPECT_TRUE(client.waitForClose()) << bytes;
  }
}

TEST_F(ServerTest, BodiesThatCouldBeReadTwoWaysAreRefusedAndClose) {
  // Each request carries a second one in its body; with the framing misread, the
  // second would be served as a request of its own.
  const std::string smuggled = "GET /sola-mira HTTP/1.1\r\nHost: x\r\n\r\n";
  // The head stops before the blank line that ends it; the test adds that line and the second
  // request behind it.
  struct Case {
    std::string head;
    int status;
  };
  // A final coding other than chunked, or chunked given twice, is a malformed request: 400. A real
  // coding under a proper final chunked is understood but not supported: 501. A Content-Length
  // next to any Transfer-Encoding gives 400 in either order, even with gzip. The last two break
  // the rule that HTTP/1.1 needs exactly one Host.
  const Case cases[] = {
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n", 400},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n", 400},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, chunked\r\n", 400},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ,\r\n", 400},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n", 501},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 501},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 40\r\n", 400},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\nTransfer-Encoding: chunked\r\n", 400},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\nTransfer-Encoding: gzip\r\n", 400},
      {"POST /echo HTTP/1.0\r\nTransfer-Encoding: chunked\r\n", 400},
      {"GET /albums HTTP/1.1\r\n", 400},
      {"GET /albums HTTP/1.1\r\nHost: x\r\nHost: y\r\n", 400},
  };
  for (const Case& c : cases) {
    testsupport::HttpClient client(socketPath_);
    ASSERT_TRUE(client.sendRaw(c.head + "\r\n" + smuggled));
    auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << c.head;
    EXPECT_EQ(answer->status, c.status) << c.head;
    EXPECT_EQ(answer->header("Connection"), "close") << c.head;
    std::string after = "unset";
    // Reads until the server closes, so a late answer to the second request would end up in this
    // string.
    EXPECT_TRUE(client.waitForClose(&after)) << c.head;
    EXPECT_EQ(after, "") << "nothing of the body was served: " << c.head;
  }
}

TEST_F(ServerTest, WellFramedBodiesAndHostsAreServed) {
  struct Case {
    std::string request;
    std::string body;
  };
  // The accepted side of the same rules: coding names ignore case, an empty Host value still
  // counts as one Host, and HTTP/1.0 needs none and tolerates two.
  const Case cases[] = {
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", "ok"},
      {"POST /echo HTTP/1.1\r\nHost: \r\nContent-Length: 2\r\n\r\nok", "ok"},
      {"GET /albums HTTP/1.0\r\n\r\n", "albumsHandler"},
      // A field after the body is not taken into the header.
      {"POST /late-field HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-Late: yes\r\n\r\n", ""},
      {"GET /albums HTTP/1.0\r\nHost: x\r\nHost: y\r\n\r\n", "albumsHandler"},
  };
  for (const Case& c : cases) {
    testsupport::HttpClient client(socketPath_);
    ASSERT_TRUE(client.sendRaw(c.request));
    auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << c.request;
    EXPECT_EQ(answer->status, 200) << c.request;
    EXPECT_EQ(answer->body, c.body) << c.request;
  }
}

TEST_F(ServerTest, BodiesOfRoutesThatReadNoneAreDroppedAndTheConnectionGoesOn) {
  // One connection serves the whole test. If any part of a body were left unread, its bytes would
  // be taken for the next request line and the following case would fail.
  testsupport::HttpClient client(socketPath_);
  // One MiB, sent with each of the cases below, GET included.
  const std::string big(1u << 20, 'b');
  struct Case {
    const char* method;
    const char* target;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/body-size", 200, "0"},
      {"GET", "/nothing", 200, page("404.html")},
      {"GET", "/albums/", 301, "<a href=\"/albums\">Moved Permanently</a>.\n\n"},
      {"POST", "/preorder/webhook/", 307, ""},
      {"PUT", "/echo", 200, page("404.html")},
  };
  for (const Case& c : cases) {
    auto answer = client.request(c.method, c.target, {}, big);
    ASSERT_TRUE(answer) << c.target;
    EXPECT_EQ(answer->status, c.status) << c.target;
    EXPECT_EQ(answer->body, c.body) << c.target;
  }
  // The chunks are written by hand after the header. The handler must see a size of 0 although
  // three bytes arrived, because its route does not read bodies.
  ASSERT_TRUE(client.send("GET", "/body-size", {{"Transfer-Encoding", "chunked"}}));
  ASSERT_TRUE(client.sendRaw("3\r\nabc\r\n0\r\n\r\n"));
  auto chunked = client.readAnswer();
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->body, "0");
  auto echo = client.request("POST", "/echo", {}, "kept");
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->body, "kept") << "routes that read a body still get it";
}

TEST_F(ServerTest, OversizedHeaderGets431) {
  testsupport::HttpClient client(socketPath_);
  // The value alone is as long as the limit, so the header exceeds it whatever the other fields
  // add.
  std::string request = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(web::kMaxHeaderBytes, 'a') + "\r\n\r\n";
  // The result is not checked: the server may answer and close before it has taken in everything,
  // and the send can then fail.
  client.sendRaw(request);
  auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 431);
  EXPECT_EQ(answer->body, "431 Request Header Fields Too Large");
  EXPECT_TRUE(client.waitForClose());
}

TEST_F(ServerTest, HeadersJustUnderTheLimitAreServed) {
  testsupport::HttpClient client(socketPath_);
  std::string request = "GET /albums HTTP/1.1\r\nHost: x\r\n";
  // Each field takes 60010 bytes, and fields are added while the total stays more than 100 bytes
  // below the limit. So the header comes near the limit through many fields, none of them over 64
  // KiB.
  const std::string field = "X-Many: " + std::string(60000, 'a') + "\r\n";
  while (request.size() + field.size() < web::kMaxHeaderBytes - 100) request += field;
  request += "\r\n";
  client.sendRaw(request);
  auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(ServerTest, SingleFieldOver64KiBIsServedWithinTheLimit) {
  testsupport::HttpClient client(socketPath_);
  // 100000 bytes in one field is more than 65536, so a limit on single fields at that size would
  // show here.
  client.sendRaw("GET /albums HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n");
  auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(ServerTest, OversizedBodyGets413) {
  testsupport::HttpClient client(socketPath_);
  // Only the header is sent. The refusal has to come from the announced length, one byte over the
  // limit, without waiting for a body.
  client.sendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(web::kMaxBodyBytes + 1) +
                 "\r\n\r\n");
  auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
  testsupport::HttpClient client(socketPath_);
  // Five requests go out in one write. The server has to find where each body ends, by length or
  // by its last chunk, or the next request is misread; the last one asks for the close that is
  // checked at the end.
  client.sendRaw(
      "GET /albums HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
      "GET /preorder/pending/42 HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
      "GET /sola-mira HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  for (const char* body : {"albumsHandler", "hello", "getPendingOrder 42", "abc", "solaMira"}) {
    auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << body;
    EXPECT_EQ(answer->body, body);
  }
  EXPECT_TRUE(client.waitForClose());
}

TEST_F(ServerTest, Http10ClosesUnlessKeptAlive) {
  testsupport::HttpClient closing(socketPath_);
  closing.sendRaw("GET /albums HTTP/1.0\r\n\r\n");
  auto answer = closing.readAnswer();
  ASSERT_TRUE(answer);
  // The answer repeats the client's version, since a 1.0 client need not understand 1.1.
  EXPECT_TRUE(answer->raw.starts_with("HTTP/1.0 200 OK\r\n"));
  EXPECT_TRUE(closing.waitForClose());

  testsupport::HttpClient kept(socketPath_);
  kept.sendRaw("GET /albums HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  answer = kept.readAnswer();
  ASSERT_TRUE(answer);
  // HTTP/1.0 closes by default, so the server has to say that it keeps the connection; the further
  // request shows that it really does.
  EXPECT_EQ(answer->header("Connection"), "keep-alive");
  EXPECT_TRUE(kept.request("GET", "/albums"));
}

TEST_F(ServerTest, ExpectContinueGetsInterimAnswer) {
  testsupport::HttpClient client(socketPath_);
  // The three body bytes are held back until the interim answer has come. A server that waited for
  // the body first would leave both sides waiting.
  client.sendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  auto interim = client.readAnswer();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  client.sendRaw("abc");
  auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "abc");
}

TEST_F(ServerTest, BlockingHandlersDoNotStallOthers) {
  // Ten times the 2 the fixture's server is built with, so handlers that shared so few threads
  // could not all be waiting at once.
  constexpr int kWaiting = 20;
  std::vector<std::unique_ptr<testsupport::HttpClient>> slow;
  for (int i = 0; i < kWaiting; ++i) {
    slow.push_back(std::make_unique<testsupport::HttpClient>(socketPath_));
    ASSERT_TRUE(slow.back()->send("GET", "/slow"));
  }
  // A bound for slow machines only; the loop ends as soon as the last handler has started.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waiting_.load() < kWaiting && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(waiting_.load(), kWaiting) << "every blocking handler waits at once, none queues";
  // Sent while the twenty are still held, so the answer proves that other routes go on being
  // served.
  testsupport::HttpClient fast(socketPath_);
  auto answer = fast.request("GET", "/albums");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "albumsHandler");
  release_ = true;
  for (auto& client : slow) {
    auto done = client->readAnswer();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->body, "slow");
  }
}

// Each client lives in a scope of its own, whose end closes the connection at an awkward moment:
// inside a header field, after 3 of 100 body bytes, and with up to 200 answers unread.
TEST_F(ServerTest, ClientsThatVanishDoNotHurtTheServer) {
  {
    testsupport::HttpClient halfRequest(socketPath_);
    halfRequest.sendRaw("GET /albums HTTP/1.1\r\nHost: x\r\nX-Partial: yes");
  }
  {
    testsupport::HttpClient halfBody(socketPath_);
    halfBody.sendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc");
  }
  {
    testsupport::HttpClient neverReads(socketPath_);
    for (int i = 0; i < 200; ++i) neverReads.send("GET", "/albums");
  }
  testsupport::HttpClient client(socketPath_);
  auto answer = client.request("GET", "/albums");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

// A server whose worker threads can be made impossible to start, with a
// blocking route that waits until released.
class WorkerFailureTest : public ::testing::Test {
 protected:
  WorkerFailureTest() : router_(web::Mode::Release) {
    router_.get("/page", "page", [](web::Context& c) { c.write("page"); });
    router_.get("/shop", "shop", [this](web::Context& c) {
      // Counts the handlers that have started and is not lowered when they end, so it gives the
      // total of /shop requests that got to run.
      ++running_;
      while (!release_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      c.write("shop");
    }, web::Execution::Blocking);
    path_ = testsupport::makeTempDir("web-workers-") + "/s.sock";
  }
  ~WorkerFailureTest() override { release_ = true; }

  // Separate from the constructor because each test chooses its own limits, and because the server
  // takes its options when it is built.
  void start(web::WorkerLimits limits) {
    web::ServerOptions options;
    options.ioThreads = 2;
    options.workers = limits;
    // Stands in for starting a thread. The exception is the one std::thread throws when the system
    // has no room for another thread, so the server meets the failure in its usual form.
    options.startWorker = [this](std::function<void()> body) {
      if (refuseThreads_.load()) throw std::system_error(EAGAIN, std::generic_category(), "no more tasks");
      return std::thread(std::move(body));
    };
    server_ = std::make_unique<web::Server>(router_, options);
    server_->start(listenAt(path_));
  }

  web::Router router_;
  std::atomic<bool> refuseThreads_{false};
  std::atomic<bool> release_{false};
  std::atomic<int> running_{0};
  std::string path_;
  // Declared last and so destroyed first: the worker hook and the /shop handler use the members
  // above through this fixture.
  std::unique_ptr<web::Server> server_;
};

TEST_F(WorkerFailureTest, ThreadThatCannotStartFailsOnlyItsRequest) {
  start(web::WorkerLimits{});
  // Set once the server is running, so the refusal meets a thread wanted for a request and not the
  // start itself.
  refuseThreads_ = true;
  // Released in advance, so that the /shop request made after threads can start again returns at
  // once.
  release_ = true;
  testsupport::HttpClient client(path_);
  testsupport::LogCapture capture;
  auto refused = client.request("GET", "/shop");
  std::string log = capture.text();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_NE(log.find("cannot start a worker thread"), std::string::npos) << log;
  auto page = client.request("GET", "/page");
  ASSERT_TRUE(page) << "the connection and the server go on";
  EXPECT_EQ(page->body, "page");
  // The same connection is used again: a refused thread must leave nothing behind that keeps later
  // requests from getting one.
  refuseThreads_ = false;
  auto shop = client.request("GET", "/shop");
  ASSERT_TRUE(shop);
  EXPECT_EQ(shop->body, "shop");
}

TEST_F(WorkerFailureTest, BeyondTheThreadsAndTheQueueRequestsAreRefused) {
  // Two threads and one place in the queue hold three requests, so of four sent one has to be
  // refused.
  web::WorkerLimits limits;
  limits.maxThreads = 2;
  limits.coreThreads = 1;
  limits.maxQueued = 1;
  start(limits);
  // Capturing from before the first request: the refusal may be logged as
  // soon as the last request is sent.
  testsupport::LogCapture capture;
  std::vector<std::unique_ptr<testsupport::HttpClient>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<testsupport::HttpClient>(path_));
    ASSERT_TRUE(clients.back()->send("GET", "/shop"));
    // The first two must be running before more are sent. Sent together, the second could find the
    // only queue place still taken by the first and be refused in its stead.
    if (i < 2) {
      ASSERT_TRUE(testsupport::waitFor([&] { return running_.load() == i + 1; }));
    }
  }
  // Two run and block; of the last two one waits in the queue, the other is
  // refused at once.
  std::optional<testsupport::HttpAnswer> refused;
  // Requests on different connections may be taken up in either order, so the refused one can be
  // client 2 or client 3.
  std::size_t refusedClient = 0;
  // Both are asked in turn with a wait of 10 ms each, which bounds the search at about 4 seconds.
  // The queued one cannot answer in the meantime, because the handlers ahead of it are still held.
  for (int round = 0; round < 200 && !refused; ++round) {
    for (std::size_t i : {2u, 3u}) {
      if ((refused = clients[i]->readAnswer(false, std::chrono::milliseconds(10)))) {
        refusedClient = i;
        break;
      }
    }
  }
  std::string log = capture.text();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_NE(log.find("worker threads busy"), std::string::npos) << log;
  // Released only after the refusal was seen; earlier, a thread could have become free and taken
  // the fourth request.
  release_ = true;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (i == refusedClient) continue;
    auto answer = clients[i]->readAnswer();
    ASSERT_TRUE(answer) << i;
    EXPECT_EQ(answer->body, "shop") << i;
  }
  // The two that blocked and the one from the queue ran; the refused request did not reach its
  // handler.
  EXPECT_EQ(running_.load(), 3);
}

TEST(ServerLifecycle, StopsWithIdleConnectionsOpen) {
  web::Router router(web::Mode::Release);
  router.get("/", "index", [](web::Context& c) { c.write("ok"); });
  std::string path = testsupport::makeTempDir("web-stop-") + "/s.sock";
  web::Server server(router, 3);
  server.start(listenAt(path));
  // One connection will have served a request and gone idle, the other sends nothing at all;
  // stopping has to close both.
  testsupport::HttpClient a(path), b(path);
  ASSERT_TRUE(a.request("GET", "/"));
  server.stop();
  EXPECT_TRUE(a.waitForClose());
  EXPECT_TRUE(b.waitForClose());
  // A second stop on a stopped server must return without harm.
  server.stop();
}

}  // namespace
