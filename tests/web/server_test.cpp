#include "web/server.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "site_routes.hpp"
#include "support/http_client.hpp"
#include "support/temp_root.hpp"

namespace {

int listenAt(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 512) != 0) {
    ADD_FAILURE() << "cannot listen at " << path << ": " << std::strerror(errno);
  }
  return fd;
}

class ServerTest : public ::testing::Test {
 protected:
  ServerTest() : router_(web::Mode::Release) {
    router_.setRenderer(&renderer_);
    webtest::installSiteRoutes(router_);
    router_.get("/broken", "broken", [](web::Context& c) { c.page(200, "missing.html", tmpl::Value{}); });
    router_.get("/throws", "throws", [](web::Context&) { throw std::runtime_error("out of luck"); },
                web::Execution::Blocking);
    router_.post("/echo", "echo", [](web::Context& c) { c.write(c.body()); });
    router_.get("/slow", "slow", [this](web::Context& c) {
      ++waiting_;
      while (!release_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      c.write("slow");
    }, web::Execution::Blocking);
    socketPath_ = testsupport::makeTempDir("web-server-") + "/mirel.sock";
    server_.start(listenAt(socketPath_));
  }
  ~ServerTest() override { release_ = true; }

  webtest::FakeRenderer renderer_;
  web::Router router_;
  std::atomic<int> waiting_{0};
  std::atomic<bool> release_{false};
  web::Server server_{router_, 2};
  std::string socketPath_;
};

std::string page(std::string_view name) { return "<!DOCTYPE html><p>" + std::string(name) + "</p>\n"; }

TEST_F(ServerTest, NoRoutePageExactBytesAndHead) {
  testsupport::HttpClient client(socketPath_);
  auto get = client.request("GET", "/nothing");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->rawWithoutDate(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nDate: <date>\r\nContent-Length: 31\r\n\r\n" +
                page("404.html"));
  auto head = client.request("HEAD", "/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->rawWithoutDate(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nDate: <date>\r\nContent-Length: 31\r\n\r\n");
  auto after = client.request("GET", "/albums/a/b");
  ASSERT_TRUE(after) << "the connection stays usable after HEAD";
  EXPECT_EQ(after->body, "songsHandler a b");
}

TEST_F(ServerTest, RedirectExactBytes) {
  testsupport::HttpClient client(socketPath_);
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
  auto answer = client.request("GET", "/albums/sola%20mira/%6Cied");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "songsHandler sola mira lied");
}

TEST_F(ServerTest, AbandonedRequestSendsNothingAndClosesOnlyThatConnection) {
  testsupport::HttpClient idle(socketPath_);
  ASSERT_TRUE(idle.request("GET", "/albums"));
  for (const char* target : {"/broken", "/throws"}) {
    testsupport::HttpClient client(socketPath_);
    ASSERT_TRUE(client.send("GET", target));
    std::string received = "unset";
    ASSERT_TRUE(client.waitForClose(&received)) << target;
    EXPECT_EQ(received, "") << target;
  }
  testsupport::HttpClient fresh(socketPath_);
  auto answer = fresh.request("GET", "/albums");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  auto again = idle.request("GET", "/sola-mira");
  ASSERT_TRUE(again) << "other connections are not affected";
  EXPECT_EQ(again->body, "solaMira");
}

TEST_F(ServerTest, AbandonedRequestIsLogged) {
  ::testing::internal::CaptureStderr();
  {
    testsupport::HttpClient client(socketPath_);
    ASSERT_TRUE(client.send("GET", "/broken?a=1"));
    ASSERT_TRUE(client.waitForClose());
  }
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("http: panic serving @: html/template: \"missing.html\" is undefined\n"
                     "web::AbandonRequest while serving \"GET /broken?a=1 HTTP/1.1\"\n"),
            std::string::npos)
      << log;
}

TEST_F(ServerTest, MalformedRequestsGet400AndClose) {
  for (const char* bytes : {"GARBAGE\r\n\r\n", "GET /albums HTTP/1.1\r\nBad Header\r\n\r\n",
                            "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", "GET /albums HTTP/1.1\r\nContent-Length: x\r\n\r\n"}) {
    testsupport::HttpClient client(socketPath_);
    ASSERT_TRUE(client.sendRaw(bytes));
    auto answer = client.readAnswer();
    ASSERT_TRUE(answer) << bytes;
    EXPECT_EQ(answer->status, 400) << bytes;
    EXPECT_EQ(answer->header("Connection"), "close") << bytes;
    EXPECT_TRUE(client.waitForClose()) << bytes;
  }
}

TEST_F(ServerTest, OversizedHeaderGets431) {
  testsupport::HttpClient client(socketPath_);
  std::string request = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(web::kMaxHeaderBytes, 'a') + "\r\n\r\n";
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
  client.sendRaw("GET /albums HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100000, 'a') + "\r\n\r\n");
  auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(ServerTest, OversizedBodyGets413) {
  testsupport::HttpClient client(socketPath_);
  client.sendRaw("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(web::kMaxBodyBytes + 1) +
                 "\r\n\r\n");
  auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
  testsupport::HttpClient client(socketPath_);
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
  EXPECT_TRUE(answer->raw.starts_with("HTTP/1.0 200 OK\r\n"));
  EXPECT_TRUE(closing.waitForClose());

  testsupport::HttpClient kept(socketPath_);
  kept.sendRaw("GET /albums HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  answer = kept.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header("Connection"), "keep-alive");
  EXPECT_TRUE(kept.request("GET", "/albums"));
}

TEST_F(ServerTest, ExpectContinueGetsInterimAnswer) {
  testsupport::HttpClient client(socketPath_);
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
  constexpr int kWaiting = 20;
  std::vector<std::unique_ptr<testsupport::HttpClient>> slow;
  for (int i = 0; i < kWaiting; ++i) {
    slow.push_back(std::make_unique<testsupport::HttpClient>(socketPath_));
    ASSERT_TRUE(slow.back()->send("GET", "/slow"));
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waiting_.load() < kWaiting && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(waiting_.load(), kWaiting) << "every blocking handler waits at once, none queues";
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

TEST(ServerLifecycle, StopsWithIdleConnectionsOpen) {
  web::Router router(web::Mode::Release);
  router.get("/", "index", [](web::Context& c) { c.write("ok"); });
  std::string path = testsupport::makeTempDir("web-stop-") + "/s.sock";
  web::Server server(router, 3);
  server.start(listenAt(path));
  testsupport::HttpClient a(path), b(path);
  ASSERT_TRUE(a.request("GET", "/"));
  server.stop();
  EXPECT_TRUE(a.waitForClose());
  EXPECT_TRUE(b.waitForClose());
  server.stop();
}

}  // namespace
