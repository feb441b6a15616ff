/*
 * Checks how a web::Context turns a handler's calls into an answer, without a server or socket. A
 * test builds a context from a request and answer settings, calls it as a handler would, and then
 * inspects the stored response or the head that web::answerHead writes from it. Much depends on
 * the commit: once an answer is committed its status stands, while later calls can still add to
 * the body. Redirect targets and content sniffing are also tested on their own, as plain
 * functions.
 */
#include "web/context.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

#include "site_routes.hpp"
#include "web/answer_bytes.hpp"
#include "web/internal/answer_parts.hpp"

namespace {

// Whether `date` has the form "Thu, 31 Dec 2026 07:02:21 GMT".
bool isHttpDate(std::string_view date) {
  // Only the shape is checked, so "Xyz, 99 Abc 0000 99:99:99 GMT" passes too. The letters of GMT
  // are none of the three placeholders and must match literally.
  constexpr std::string_view kForm = "Aaa, 00 Aaa 0000 00:00:00 GMT";  // A upper, a lower, 0 digit
  if (date.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < date.size(); ++i) {
    // The <cctype> functions are undefined for negative values, which a plain char above 0x7F may
    // have.
    const auto c = static_cast<unsigned char>(date[i]);
    const bool fits = kForm[i] == 'A' ? std::isupper(c) != 0
                      : kForm[i] == 'a' ? std::islower(c) != 0
                      : kForm[i] == '0' ? std::isdigit(c) != 0
                                        : date[i] == kForm[i];
    if (!fits) return false;
  }
  return true;
}

// `head` with its Date value written as "*" once it is checked to be an HTTP
// date: the clock may pass a second between the answer and the expectation.
std::string withoutDate(std::string head) {
  // The leading line break keeps a header whose name merely ends in "Date" from matching. A head
  // without the field comes back unchanged, and so fails a comparison that expects "Date: *".
  const std::size_t field = head.find("\r\nDate: ");
  if (field == std::string::npos) return head;
  // "\r\nDate: " is 8 characters long, so this is the first one of the value.
  const std::size_t value = field + 8;
  const std::size_t end = head.find("\r\n", value);
  EXPECT_TRUE(isHttpDate(std::string_view(head).substr(value, end - value))) << head;
  head.replace(value, end - value, "*");
  return head;
}

class AnswerTest : public ::testing::Test {
 protected:
  // Builds a request with no headers and no body. The method matters to redirects, and the path is
  // what a relative target is resolved against.
  web::Context make(std::string method, std::string path = "/preorder") {
    return web::Context({std::move(method), std::move(path), "", {}, {}}, settings_);
  }
  webtest::FakeRenderer renderer_;
  // Holds the address of renderer_, which is therefore declared before it.
  web::AnswerSettings settings_{web::Mode::Release, &renderer_};
};

TEST_F(AnswerTest, PageAnswerDeclaresHtmlAndRenders) {
  web::Context c = make("GET");
  // The fake page is the file name in a fixed frame: 15 + 3 + 10 + 4 + 1 = 33 bytes for
  // "index.html", the length declared below.
  c.page(200, "index.html", tmpl::Value{});
  EXPECT_EQ(withoutDate(web::answerHead(c.response(), true, false)),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nDate: *\r\nContent-Length: 33\r\n\r\n");
  EXPECT_EQ(c.response().body, "<!DOCTYPE html><p>index.html</p>\n");
}

TEST_F(AnswerTest, SharedPageIsSentAsIsAndNeverWrittenInto) {
  const auto kept = std::make_shared<const std::string>("<!DOCTYPE html><p>kept</p>\n");
  web::Context c = make("GET");
  c.sharedPage(404, kept);
  EXPECT_TRUE(c.committed());
  EXPECT_EQ(withoutDate(web::answerHead(c.response(), true, false)),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nDate: *\r\nContent-Length: 27\r\n\r\n");
  // Equal addresses, not just equal text, show that the page was not copied.
  EXPECT_EQ(c.response().bytes().data(), kept->data()) << "shared, not copied";
  // The kept page may be in use by other answers, so writing more has to give this response a body
  // of its own: the kept bytes first, then the additions.
  c.write("more");
  c.page(200, "index.html", tmpl::Value{});
  EXPECT_EQ(c.response().bytes(), "<!DOCTYPE html><p>kept</p>\nmore<!DOCTYPE html><p>index.html</p>\n");
  EXPECT_EQ(*kept, "<!DOCTYPE html><p>kept</p>\n");
}

TEST_F(AnswerTest, KeptPageCarriesItsTagAndAnswers304WhenNamed) {
  const auto kept = std::make_shared<const std::string>("<!DOCTYPE html><p>kept</p>\n");
  // The comparison is weak: W/"t-1" names the same page as "t-1", and "*" matches whatever tag
  // there is. Another tag, or no header at all, gets the full page.
  const struct {
    const char* ifNoneMatch;
    int status;
  } cases[] = {{nullptr, 200}, {"\"other\"", 200}, {"\"t-1\"", 304}, {"W/\"t-1\"", 304}, {"*", 304}};
  for (const auto& c : cases) {
    std::vector<web::Header> headers;
    if (c.ifNoneMatch) headers.emplace_back("If-None-Match", c.ifNoneMatch);
    web::Context context({"GET", "/albums", "", headers, {}}, settings_);
    // What a rendering left: it is replaced by the kept bytes.
    context.page(200, "albums.html", tmpl::Value{});
    // Takes the rendered bytes out of the response, as a caller does that wants to keep them. The
    // status 200 set by page() must then still give way to a 304.
    static_cast<void>(context.takeBody());
    context.keptPage(200, kept, "\"t-1\"", "public, max-age=60");
    const std::string name = c.ifNoneMatch ? c.ifNoneMatch : "(none)";
    EXPECT_EQ(context.status(), c.status) << name;
    // The tag and the caching rule go out with a 304 as well, so the client can renew the copy it
    // has.
    EXPECT_EQ(context.responseHeader("ETag"), "\"t-1\"") << name;
    EXPECT_EQ(context.responseHeader("Cache-Control"), "public, max-age=60") << name;
    const std::string head = web::answerHead(context.response(), true, false);
    if (c.status == 200) {
      EXPECT_EQ(context.response().bytes().data(), kept->data()) << "shared, not copied";
      EXPECT_NE(head.find("Content-Length: 27\r\n"), std::string::npos) << head;
    } else {
      EXPECT_TRUE(context.response().bytes().empty()) << name;
      EXPECT_EQ(head.find("Content-Length"), std::string::npos) << "a 304 claims no length: " << head;
      EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
    }
  }
}

TEST_F(AnswerTest, EveryAnswerCarriesTheSettingsHeaderLines) {
  // The lines are put into the head as they are, so each must end in its own line break.
  web::AnswerSettings withLines{web::Mode::Release, &renderer_, "X-Frame-Options: DENY\r\n"};
  web::Context page({"GET", "/", "", {}, {}}, withLines);
  page.page(200, "index.html", tmpl::Value{});
  web::Context failed({"POST", "/preorder", "", {}, {}}, withLines);
  failed.error(500);
  web::Context moved({"GET", "/albums/", "", {}, {}}, withLines);
  moved.redirect(301, "/albums");
  // A page, an error and a redirect fill the response in different ways, and none of them may lose
  // the line.
  for (const web::Context* answered : {&page, &failed, &moved}) {
    const std::string head = web::answerHead(answered->response(), true, false);
    EXPECT_NE(head.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << head;
  }
  // This answer is made without a Context, so the header lines are passed in directly. Its body
  // starts with the status text, right after the empty line that ends the head.
  const std::string own = web::serverOwnAnswer(431, withLines.everyAnswerHeaders);
  EXPECT_NE(own.find("\r\nX-Frame-Options: DENY\r\n"), std::string::npos) << own;
  EXPECT_NE(own.find("\r\n\r\n431 Request Header Fields Too Large"), std::string::npos) << own;
}

// Two different exceptions: PageFailed when the renderer cannot produce the page, AbandonRequest
// when the settings have no renderer at all.
TEST_F(AnswerTest, PageRenderFailureEscapes) {
  web::Context c = make("GET");
  EXPECT_THROW(c.page(200, "missing.html", tmpl::Value{}), web::PageFailed);
  const web::AnswerSettings withoutRenderer{};
  web::Context noRenderer({"GET", "/", "", {}, {}}, withoutRenderer);
  EXPECT_THROW(noRenderer.page(200, "index.html", tmpl::Value{}), web::AbandonRequest);
}

TEST_F(AnswerTest, HandlerRedirectAfterGetHasTheFoundBody) {
  web::Context c = make("GET");
  // The "./" is cleaned out of the path while the query is left alone. Location carries the
  // address unescaped; the link in the body has <, >, & and the quotes escaped, since there it
  // stands inside an HTML attribute.
  c.redirect(302, "/preorder/./bedankt?a=<b>&c=\"d\"");
  EXPECT_EQ(c.status(), 302);
  EXPECT_EQ(c.responseHeader("Location"), "/preorder/bedankt?a=<b>&c=\"d\"");
  EXPECT_EQ(c.responseHeader("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(c.response().body, "<a href=\"/preorder/bedankt?a=&lt;b&gt;&amp;c=&#34;d&#34;\">Found</a>.\n\n");
}

TEST_F(AnswerTest, HandlerRedirectAfterPostHasNoBodyNorType) {
  web::Context c = make("POST");
  // The two bytes of the é, C3 A9, are written as %C3%A9, because a header should hold ASCII only.
  // The ?, = and & keep their meaning and stay as they are.
  c.redirect(302, "https://www.mollie.com/checkout/select-method/7UhSN1zuXS?x=1&y=caf\xC3\xA9");
  EXPECT_EQ(withoutDate(web::answerHead(c.response(), true, false)),
            "HTTP/1.1 302 Found\r\nLocation: https://www.mollie.com/checkout/select-method/7UhSN1zuXS?x=1&y=caf%C3%A9"
            "\r\nDate: *\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(c.committed());
}

TEST(RedirectTarget, PathsAreCleanedFullAddressesKept) {
  // Cleaning stops at the "?", so "/../" in a query survives, and a final slash is kept. A
  // relative target replaces the last segment of the request path: "bedankt" from
  // /preorder/pending/1 gives /preorder/pending/bedankt. A scheme or a leading "//" marks a full
  // address, which is not touched.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/a//b/../c/", "/x", "/a/c/"},
      {"/a/./b?q=/../x", "/x", "/a/b?q=/../x"},
      {"bedankt", "/preorder/pending/1", "/preorder/pending/bedankt"},
      {"../bedankt", "/preorder/pending/1", "/preorder/bedankt"},
      {"https://example.com/a/../b", "/x", "https://example.com/a/../b"},
      {"//example.com/a", "/x", "//example.com/a"},
      {"/", "/x", "/"},
  };
  for (const auto& [target, requestPath, expected] : cases) {
    EXPECT_EQ(web::resolveRedirectTarget(target, requestPath), expected) << target << " from " << requestPath;
  }
}

TEST_F(AnswerTest, ErrorAnswerHasEmptyBodyAndNoType) {
  web::Context c = make("GET");
  c.error(500);
  c.page(200, "index.html", tmpl::Value{});  // a handler that goes on cannot change the status
  EXPECT_EQ(c.status(), 500);
  // A second context, so that the error answer is seen without the page call that followed it
  // above.
  web::Context bare = make("GET");
  bare.error(500);
  EXPECT_EQ(withoutDate(web::answerHead(bare.response(), true, false)),
            "HTTP/1.1 500 Internal Server Error\r\nDate: *\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(bare.response().body, "");
}

// Writes part of the page, then fails, as a template that breaks halfway does.
class HalfwayRenderer : public web::PageRenderer {
 public:
  // Appends before it throws, so a caller that kept `out` after the exception would send half a
  // page.
  void render(std::string_view, const tmpl::Value&, std::string& out) const override {
    out += "<!DOCTYPE html><p>half";
    throw std::runtime_error("the page cannot be written");
  }
};

TEST_F(AnswerTest, ErrorPageIsTheRenderedPageUnderTheErrorStatusOrElseTheBareStatus) {
  web::Context shown = make("POST");
  shown.errorPage(500, "preorder_error.html", tmpl::Value{});
  EXPECT_EQ(shown.status(), 500);
  EXPECT_EQ(shown.responseHeader("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(shown.response().body, "<!DOCTYPE html><p>preorder_error.html</p>\n");
  // Aborted also when the page was shown, as the error answer is meant to be the last word on the
  // request.
  EXPECT_TRUE(shown.aborted());

  HalfwayRenderer halfway;
  const web::AnswerSettings failing{web::Mode::Release, &halfway};
  // Two ways to fail: a renderer that breaks after writing some output, and a page it cannot find.
  // Both must end in the same bare 500, and Content-Length: 0 shows that the half page was
  // dropped.
  const std::pair<const web::AnswerSettings*, const char*> failures[] = {
      {&failing, "preorder_error.html"}, {&settings_, "missing.html"}};
  for (const auto& [settings, name] : failures) {
    web::Context bare({"POST", "/preorder", "", {}, {}}, *settings);
    bare.errorPage(500, name, tmpl::Value{});
    EXPECT_EQ(withoutDate(web::answerHead(bare.response(), true, false)),
              "HTTP/1.1 500 Internal Server Error\r\nDate: *\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(bare.response().body, "");
    EXPECT_TRUE(bare.aborted());
  }
}

TEST_F(AnswerTest, StatusAfterCommitWarnsInDebugModeOnly) {
  web::AnswerSettings debug{web::Mode::Debug, &renderer_};
  web::Context c({"POST", "/", "", {}, {}}, debug);
  c.setStatus(400);
  c.commit();
  ::testing::internal::CaptureStdout();
  // Asks for 200 after 400 was committed, which gives the warning. The next call asks for the
  // status already sent and must stay silent, so exactly one line is expected.
  c.page(200, "preorder_info.html", tmpl::Value{});
  c.page(400, "preorder_info.html", tmpl::Value{});
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[MIREL-debug] [WARNING] Headers were already written. Wanted to override status code 400 with 200\n");
  EXPECT_EQ(c.status(), 400);
  // The page's declared type came after the commit: the server sniffs instead.
  EXPECT_EQ(c.responseHeader("Content-Type"), "");
  // The sniffed type is added while the head is written, which is why the response itself shows
  // none. The body begins with <!DOCTYPE html>, so the result equals the type the page would have
  // declared.
  EXPECT_NE(web::answerHead(c.response(), true, false).find("Content-Type: text/html; charset=utf-8\r\n"),
            std::string::npos);
}

TEST_F(AnswerTest, BareStatusAndHttp10AndClose) {
  web::Context c = make("POST");
  c.sendStatus(200);
  // A bare status leaves the answer open, unlike error() or a redirect.
  EXPECT_FALSE(c.committed());
  // The first flag keeps the connection open, the second marks an HTTP/1.0 client. A Connection
  // line is needed only where the wish differs from the version's default: "close" for 1.1,
  // "keep-alive" for 1.0.
  EXPECT_EQ(withoutDate(web::answerHead(c.response(), false, false)),
            "HTTP/1.1 200 OK\r\nDate: *\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(withoutDate(web::answerHead(c.response(), true, true)),
            "HTTP/1.0 200 OK\r\nDate: *\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
}

TEST(Sniff, DetectsHtmlAndText) {
  // Leading blanks are skipped and tag names match in either case. A tag must end after its name,
  // so "<P>" is HTML while "<pre>" does not count as a "<p" and falls back to plain text. Control
  // bytes that text does not contain make the body binary.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {" \n\t<!doctype HTML>", "text/html; charset=utf-8"},
      {"<!-- a comment -->", "text/html; charset=utf-8"},
      {"<html>", "text/html; charset=utf-8"},
      {"<P>x", "text/html; charset=utf-8"},
      {"<div class=x>", "text/html; charset=utf-8"},
      {"<a href=x>Found</a>.", "text/html; charset=utf-8"},
      {"<pre>", "text/plain; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"Bedankt voor je bestelling", "text/plain; charset=utf-8"},
      {"%PDF-1.4", "application/pdf"},
      {"\x89PNG\r\n\x1A\n....", "image/png"},
      {std::string("\x01\x02\x03", 3), "application/octet-stream"},
  };
  for (const auto& [body, type] : cases) {
    EXPECT_EQ(web::sniffContentType(body), type) << body;
  }
}

}  // namespace
