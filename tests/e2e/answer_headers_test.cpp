// The headers of the whole site's answers: the security policy on every one,
// validators and a lifetime on the public pages, no-store on the shop's.
#include <gtest/gtest.h>

#include "shop_site.hpp"

namespace {

TEST(AnswerHeaders, EveryAnswerCarriesTheSecurityHeaders) {
  testsupport::ShopSite shop;
  const struct {
    const char* method;
    const char* target;
    int status;
  } cases[] = {
      {"GET", "/", 200},
      {"GET", "/albums/", 301},
      {"GET", "/sola-mira", 302},
      {"GET", "/albums/nee/nee", 404},
      {"GET", "/preorder", 200},
      {"POST", "/preorder", 200},  // refused form
      {"GET", "/preorder/pending/nee", 404},
      {"PUT", "/preorder/webhook", 404},
  };
  for (const auto& c : cases) {
    std::optional<testsupport::HttpAnswer> answer = shop.request(c.method, c.target);
    ASSERT_TRUE(answer) << c.method << " " << c.target;
    EXPECT_EQ(answer->status, c.status) << c.method << " " << c.target;
    // An absent header becomes empty text, so the two searches below fail with a message instead
    // of reading an empty optional.
    const std::string policy = answer->header("Content-Security-Policy").value_or("");
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << c.target << ": " << policy;
    // The text ends after the scheme: some https origin must follow 'self', whichever it is.
    EXPECT_NE(policy.find("form-action 'self' https://"), std::string::npos) << c.target << ": " << policy;
    EXPECT_EQ(answer->header("X-Content-Type-Options"), "nosniff") << c.target;
    EXPECT_EQ(answer->header("Referrer-Policy"), "strict-origin-when-cross-origin") << c.target;
    EXPECT_TRUE(answer->header("Permissions-Policy")) << c.target;
  }
  // The server's own answer to a request it cannot read carries them too.
  testsupport::HttpClient client(shop.socketPath());
  // A header line without a colon cannot be parsed as HTTP. The bytes go out exactly as written
  // here, and the answer is read in a separate step.
  ASSERT_TRUE(client.sendRaw("GET / HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n"));
  std::optional<testsupport::HttpAnswer> refused = client.readAnswer();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->header("X-Content-Type-Options"), "nosniff");
}

TEST(AnswerHeaders, PublicPagesCanBeReusedAndTheShopsCannot) {
  testsupport::ShopSite shop;
  for (const char* page : {"/", "/albums"}) {
    std::optional<testsupport::HttpAnswer> answer = shop.request("GET", page);
    ASSERT_TRUE(answer) << page;
    EXPECT_EQ(answer->header("Cache-Control"), "public, max-age=60") << page;
    const std::string tag = answer->header("ETag").value_or("");
    ASSERT_FALSE(tag.empty()) << page;
    // One client makes both the conditional request and the HEAD request on the same connection.
    // Body bytes sent after the 304 would be taken for the start of the next answer, so the HEAD
    // checks also guard the framing of the 304.
    testsupport::HttpClient client(shop.socketPath());
    std::optional<testsupport::HttpAnswer> unchanged = client.request("GET", page, {{"If-None-Match", tag}});
    ASSERT_TRUE(unchanged) << page;
    EXPECT_EQ(unchanged->status, 304) << page;
    EXPECT_EQ(unchanged->body, "") << page;
    EXPECT_FALSE(unchanged->header("Content-Length")) << page;
    std::optional<testsupport::HttpAnswer> head = client.request("HEAD", page);
    ASSERT_TRUE(head) << "the connection goes on after a 304: " << page;
    EXPECT_EQ(head->status, 200) << page;
    EXPECT_EQ(head->header("ETag"), tag) << page;
    // HEAD announces the length of the body that a GET would send, while sending none. The
    // expected size comes from the GET answer above.
    EXPECT_EQ(head->header("Content-Length"), std::to_string(answer->body.size())) << page;
    EXPECT_EQ(head->body, "") << page;
  }
  for (const char* page : {"/preorder", "/preorder/bedankt"}) {
    std::optional<testsupport::HttpAnswer> answer = shop.request("GET", page);
    ASSERT_TRUE(answer) << page;
    EXPECT_EQ(answer->header("Cache-Control"), "no-store") << page;
    // Without a tag a browser has nothing to revalidate with, which fits an answer that must not
    // be stored.
    EXPECT_FALSE(answer->header("ETag")) << page;
  }
  // A real order is needed here, since a pending page with an unknown id answers 404.
  std::optional<testsupport::HttpAnswer> order = shop.placeOrder(2);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->status, 302);
  EXPECT_EQ(order->header("Cache-Control"), "no-store");
  const std::string pending = "/preorder/pending/" + shop.newestOrderId();
  EXPECT_EQ(shop.request("GET", pending)->header("Cache-Control"), "no-store");
}

}  // namespace
