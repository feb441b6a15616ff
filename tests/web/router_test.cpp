/*
 * Drives web::Router directly, without a server or socket: each test builds a web::Context from a
 * request, passes it to serve() and reads the status, headers and body left in it. The site tests
 * share a fixture that installs the site's routes with a renderer standing in for real templates.
 * The tests after them build small routers of their own to pin down registration rules, the order
 * of the handler chain and what debug mode prints. Registration order matters there, since
 * middleware has to come before routes.
 */
#include "web/router.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "site_routes.hpp"
#include "web/answer_bytes.hpp"

namespace {

struct Served {
  int status;
  std::string location;
  std::string body;
};

// The router keeps a pointer to renderer_, so renderer_ is declared first and is destroyed after
// router_.
class SiteRouterTest : public ::testing::Test {
 protected:
  SiteRouterTest() : router_(web::Mode::Release) {
    router_.setRenderer(&renderer_);
    webtest::installSiteRoutes(router_);
  }

  // Runs one request through the chain in the calling thread and hands back the finished context
  // for inspection. The path goes in as already decoded text, since no HTTP parsing takes place
  // here; the query is passed separately and without its question mark.
  web::Context serve(std::string method, std::string path, std::string query = {},
                     std::vector<web::Header> headers = {}) {
    web::Request request{std::move(method), std::move(path), std::move(query), std::move(headers), {}};
    web::Context context(std::move(request), router_.answerSettings());
    router_.serve(context);
    return context;
  }

  webtest::FakeRenderer renderer_;
  web::Router router_;
};

struct RedirectCase {
  std::string method;
  std::string path;
  std::string location;
};

// A redirect is given only where the path without its last slash has a route for that method. An
// empty parameter counts as a match in the middle of a path: /albums// goes to /albums/, although
// /albums/ itself is redirected again.
TEST_F(SiteRouterTest, TrailingSlashRedirectsFollowTheTree) {
  const std::vector<RedirectCase> cases = {
      {"GET", "/albums/", "/albums"},
      {"GET", "/sola-mira/", "/sola-mira"},
      {"GET", "/preorder/bedankt/", "/preorder/bedankt"},
      {"GET", "/albums/solamira/lied/", "/albums/solamira/lied"},
      {"GET", "/albums/solamira/", "/albums/solamira"},
      {"GET", "/preorder/pending/0b7e/", "/preorder/pending/0b7e"},
      {"GET", "//", "/"},
      {"POST", "/preorder/bestellen/", "/preorder/bestellen"},
      {"POST", "/preorder/webhook/", "/preorder/webhook"},
      {"POST", "/preorder/retry/0b7e/", "/preorder/retry/0b7e"},
      // Empty parameters where more of the path follows.
      {"GET", "/albums//", "/albums/"},
      {"GET", "/albums/a//", "/albums/a/"},
  };
  for (const RedirectCase& c : cases) {
    web::Context context = serve(c.method, c.path);
    // 307 obliges the client to repeat the request with the same method and body, which a POST
    // needs; 301 is enough for GET.
    int expected = c.method == "GET" ? 301 : 307;
    EXPECT_EQ(context.status(), expected) << c.method << " " << c.path;
    EXPECT_EQ(context.responseHeader("Location"), c.location) << c.method << " " << c.path;
    // The middleware of the site's routes stores "db" in the context, so its absence shows that
    // not even the middleware ran.
    EXPECT_TRUE(context.getAs<std::string>("db") == nullptr) << "a redirect runs no chain: " << c.path;
  }
}

// The no-route page is sent with status 200, so the status cannot tell it from a route's answer;
// the body has to. Matching is by exact case, and an empty last parameter does not match:
// /preorder/pending/ gets the no-route page, while /albums//x reaches songsHandler with an empty
// first parameter.
TEST_F(SiteRouterTest, OtherPathsGetTheRouteOrTheNoRoutePage) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"GET", "/", "index"},
      {"GET", "/albums", "albumsHandler"},
      {"GET", "/albums/a/b", "songsHandler a b"},
      {"GET", "/albums//x", "songsHandler x"},
      {"GET", "/preorder/pending/abc", "getPendingOrder abc"},
      {"POST", "/preorder", "postCreateOrder"},
      {"POST", "/preorder/retry/abc", "postOrderRetry abc"},
      {"GET", "/preorder/", "404.html"},
      {"POST", "/preorder/", "404.html"},
      {"GET", "/preorder/pending/", "404.html"},
      {"GET", "/albums/a", "404.html"},
      {"GET", "/albums/a/b/c", "404.html"},
      {"GET", "/Albums", "404.html"},
      {"GET", "//albums", "404.html"},
      {"GET", "/nothing", "404.html"},
      {"GET", "/nothing/", "404.html"},
      {"GET", "/preorder/webhook", "404.html"},
      {"POST", "/", "404.html"},
      {"POST", "//", "404.html"},
      {"PUT", "/preorder", "404.html"},
      {"CONNECT", "/albums/", "404.html"},
      {"GET", "/sola-mira//", "404.html"},
      {"GET", "/albums/a/b//", "404.html"},
  };
  for (const auto& [method, path, body] : cases) {
    web::Context context = serve(method, path);
    EXPECT_EQ(context.status(), 200) << method << " " << path;
    // A substring is enough, because rendered pages wrap the template name in HTML while plain
    // handlers write just their name and parameters.
    EXPECT_NE(context.response().body.find(body), std::string::npos)
        << method << " " << path << " gave " << context.response().body;
    EXPECT_EQ(context.responseHeader("Location"), "") << method << " " << path;
    ASSERT_NE(context.getAs<std::string>("db"), nullptr) << "the middleware runs first: " << path;
  }
}

// HEAD is answered by the GET routes (the server then leaves the body out), so
// its headers, length included, are those GET gets.
TEST_F(SiteRouterTest, HeadIsAnsweredAsGet) {
  // The list covers a page, plain handlers with and without parameters, a redirect and the
  // no-route page, so each kind of answer is compared.
  for (const char* path : {"/", "/albums", "/albums/a/b", "/preorder/bedankt", "/albums/", "/nothing"}) {
    web::Context get = serve("GET", path);
    web::Context head = serve("HEAD", path);
    EXPECT_EQ(head.status(), get.status()) << path;
    EXPECT_EQ(head.responseHeader("Location"), get.responseHeader("Location")) << path;
    EXPECT_EQ(head.response().body, get.response().body) << path;
  }
  // A fixed status here guards against GET and HEAD being wrong in the same way, which the
  // comparison above would not notice.
  EXPECT_EQ(serve("HEAD", "/albums/").status(), 301);
  EXPECT_NE(serve("HEAD", "/preorder/webhook").response().body.find("404.html"), std::string::npos)
      << "POST routes are not HEAD's";
}

// The prefix is cleaned like a file path before it is put in front of the target: empty and "."
// segments go, and ".." removes the segment before it. So /sub/./shop// becomes /sub/shop and
// /a/../b becomes /b. A prefix with a character such as a blank, backslash, percent sign, question
// mark or hash is dropped whole, not repaired.
TEST_F(SiteRouterTest, RedirectKeepsQueryAndHonoursForwardedPrefix) {
  EXPECT_EQ(serve("GET", "/albums/", "x=1").responseHeader("Location"), "/albums?x=1");
  struct Case {
    std::string prefix;
    std::string location;
  };
  const Case cases[] = {
      {"/site", "/site/albums"},
      {"/site/", "/site/albums"},
      {"site", "/site/albums"},
      {"/sub/./shop//", "/sub/shop/albums"},
      {"/a/../b", "/b/albums"},
      {"", "/albums"},
      // Prefixes that add nothing, or cannot be used, leave the plain path; a
      // forged prefix never sends the visitor to another host.
      {"/", "/albums"},
      {".", "/albums"},
      {"/..", "/albums"},
      {"../../..", "/albums"},
      {"\t/", "/albums"},
      {"/si te", "/albums"},
      {"/site\r\nSet-Cookie: a=1", "/albums"},
      {"/\\evil.example", "/albums"},
      {"/%2e%2e/evil", "/albums"},
      {"/site?x=1", "/albums"},
      {"/site#top", "/albums"},
      {"//evil.example", "/evil.example/albums"},
      {"https://evil.example", "/https:/evil.example/albums"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serve("GET", "/albums/", {}, {{"X-Forwarded-Prefix", c.prefix}}).responseHeader("Location"), c.location)
        << c.prefix;
  }
  // Joining the prefix "/" to the target "/" must not give "//", which a browser reads as the
  // start of a host name.
  EXPECT_EQ(serve("GET", "//", {}, {{"X-Forwarded-Prefix", "/"}}).responseHeader("Location"), "/");
}

TEST_F(SiteRouterTest, RedirectLocationEscapesTheDecodedPath) {
  // The bytes C3 A9 are one letter in UTF-8 and are escaped one by one as %C3%A9. The CR and LF
  // become %0D%0A; sent raw they would end the Location line and let the rest of the path start a
  // new header field.
  web::Context context = serve("GET", "/albums/\xC3\xA9t\xC3\xA9 x/lied\r\n/");
  EXPECT_EQ(context.responseHeader("Location"), "/albums/%C3%A9t%C3%A9%20x/lied%0D%0A");
}

TEST_F(SiteRouterTest, RedirectAnswerBodiesDependOnMethod) {
  web::Context get = serve("GET", "/albums/");
  EXPECT_EQ(get.response().body, "<a href=\"/albums\">Moved Permanently</a>.\n\n");
  EXPECT_EQ(get.responseHeader("Content-Type"), "text/html; charset=utf-8");
  web::Context post = serve("POST", "/preorder/bestellen/");
  EXPECT_EQ(post.status(), 307);
  EXPECT_EQ(post.response().body, "");
  // Looking through the head as it would be sent also catches a Content-Type that is present but
  // empty.
  EXPECT_EQ(web::answerHead(post.response(), true, false).find("Content-Type"), std::string::npos);
}

// In turn: a literal where a parameter already stands, the same place under another parameter
// name, an exact duplicate, no leading slash, a parameter without a name, and a colon inside a
// segment.
TEST(RouterPatterns, ConflictingOrMalformedPatternsAreRejected) {
  web::Router router(web::Mode::Release);
  router.get("/a/:x", "h", [](web::Context&) {});
  for (const char* pattern : {"/a/b", "/a/:y", "/a/:x", "nope", "/b/:", "/c:d"}) {
    EXPECT_THROW(router.get(pattern, "h", [](web::Context&) {}), std::invalid_argument) << pattern;
  }
}

// Each kind of registration is tried on a fresh router, so each is shown to close the door to
// middleware by itself.
TEST(RouterChain, MiddlewareAfterARouteOrTheNoRouteHandlerIsRefused) {
  const std::vector<std::function<void(web::Router&)>> registrations = {
      [](web::Router& r) { r.get("/", "h", [](web::Context&) {}); },
      [](web::Router& r) { r.post("/p", "h", [](web::Context&) {}); },
      [](web::Router& r) { r.setNoRoute([](web::Context&) {}); },
  };
  for (std::size_t i = 0; i < registrations.size(); ++i) {
    web::Router router(web::Mode::Release);
    registrations[i](router);
    EXPECT_THROW(router.use([](web::Context& c) { c.next(); }), std::logic_error) << i;
  }
}

TEST(RouterChain, MiddlewareRunsBeforeEveryRouteAndTheNoRouteHandler) {
  web::Router router(web::Mode::Release);
  // The mark is set before next(), so a handler finds it only if the middleware ran first. The two
  // handlers answer with different statuses, 204 and 202, which also tells which of them was
  // reached; 500 means the mark was missing.
  router.use([](web::Context& c) {
    c.set("seen", 1);
    c.next();
  });
  router.get("/", "h", [](web::Context& c) { c.setStatus(c.getAs<int>("seen") ? 204 : 500); });
  router.setNoRoute([](web::Context& c) { c.setStatus(c.getAs<int>("seen") ? 202 : 500); });
  for (const auto& [path, status] : std::vector<std::pair<std::string, int>>{{"/", 204}, {"/x", 202}}) {
    web::Context context({"GET", path, "", {}, {}}, router.answerSettings());
    router.serve(context);
    EXPECT_EQ(context.status(), status) << path;
  }
}

TEST(RouterDebugMode, PrintsWarningRoutesAndRedirects) {
  ::testing::internal::CaptureStdout();
  // Built after the capture has begun, so that output from the constructor is caught as well.
  web::Router router(web::Mode::Debug);
  router.use([](web::Context& c) { c.next(); });
  router.get("/albums", "main.albumsHandler", [](web::Context&) {});
  router.post("/preorder/bestellen", "main.postGetOrderInfo", [](web::Context&) {});
  router.printLoadedTemplates({"404.html", "index.html"});
  web::Context context({"GET", "/albums/", "", {}, {}}, router.answerSettings());
  router.serve(context);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[MIREL-debug] [WARNING] Running in debug mode"), std::string::npos) << out;
  EXPECT_NE(out.find("MIREL_MODE=release"), std::string::npos) << out;
  // The count of 2 is the middleware plus the route's own handler. Method and path are padded to
  // fixed columns, which makes the arrows of both route lines stand at the same place.
  EXPECT_NE(out.find("[MIREL-debug] GET    /albums                   --> main.albumsHandler (2 handlers)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[MIREL-debug] POST   /preorder/bestellen       --> main.postGetOrderInfo (2 handlers)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[MIREL-debug] Loaded HTML Templates (2): \n\t- 404.html\n\t- index.html\n\n"),
            std::string::npos)
      << out;
  // Both sides show the path without its slash, although the request was for /albums/.
  EXPECT_NE(out.find("[MIREL-debug] redirecting request 301: /albums --> /albums\n"), std::string::npos) << out;
}

// Takes the same steps that print in debug mode: a registration, the template list and a redirect.
TEST(RouterReleaseMode, PrintsNothing) {
  ::testing::internal::CaptureStdout();
  web::Router router(web::Mode::Release);
  router.get("/albums", "main.albumsHandler", [](web::Context&) {});
  router.printLoadedTemplates({"404.html"});
  web::Context context({"GET", "/albums/", "", {}, {}}, router.answerSettings());
  router.serve(context);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Even with nothing registered the context must end up committed, with the 404 as a complete
// answer.
TEST(RouterChain, NoRouteWithoutHandlerKeepsThePresetNotFound) {
  web::Router router(web::Mode::Release);
  web::Context context({"GET", "/x", "", {}, {}}, router.answerSettings());
  router.serve(context);
  EXPECT_EQ(context.status(), 404);
  EXPECT_TRUE(context.committed());
}

// The middleware neither calls next() nor stops the chain by other means, so it is error() that
// has to keep the route from running.
TEST(RouterChain, ErrorAnswerSkipsTheRestOfTheChain) {
  web::Router router(web::Mode::Release);
  bool handlerRan = false;
  router.use([](web::Context& c) { c.error(500); });
  router.get("/", "h", [&](web::Context&) { handlerRan = true; });
  web::Context context({"GET", "/", "", {}, {}}, router.answerSettings());
  router.serve(context);
  EXPECT_FALSE(handlerRan);
  EXPECT_EQ(context.status(), 500);
  EXPECT_TRUE(context.committed());
}

}  // namespace
