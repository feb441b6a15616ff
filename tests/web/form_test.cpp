/*
 * Checks how request bodies and query strings become form values. web::bindForm fills typed
 * variables and answers 400 when it cannot, web::formValue looks up one text and passes over what
 * it cannot read, and the two parsers are also called directly for their limits and error texts.
 * The post helper builds the request for the first two. Which source wins depends on the function
 * and on the content type, so the tables pair bodies with query strings.
 */
#include "web/form.hpp"

#include <gtest/gtest.h>

#include "web/internal/multipart.hpp"
#include "web/url.hpp"

namespace {

// At namespace scope, so that it outlives the contexts that post returns.
const web::AnswerSettings kSettings{};

// An empty contentType leaves the header out altogether, which is how the tables express a request
// without one.
web::Context post(std::string contentType, std::string body, std::string query = {}) {
  std::vector<web::Header> headers;
  if (!contentType.empty()) headers.emplace_back("Content-Type", std::move(contentType));
  return web::Context({"POST", "/preorder/bestellen", std::move(query), std::move(headers), std::move(body)},
                      kSettings);
}

constexpr const char* kUrlEncoded = "application/x-www-form-urlencoded";

// One request and its outcome: count is what the variable holds afterwards, and stays 0 when
// nothing was filled in; status 400 stands for a refused form.
struct CountCase {
  std::string contentType;
  std::string body;
  std::string query;
  std::int64_t count;
  int status;
};

TEST(BindForm, IntegerFieldRules) {
  // A body value comes before a query value for URL-encoded forms, and the first of repeated names
  // counts. Multipart binding does not fall back to the query: with only "other" in the body,
  // product[2]=6 in the query still leaves 0. JSON uses the second name, Count, in any letter
  // case. An absent or empty form value is no error, but a sign without digits is. "%2B12" decodes
  // to "+12" and passes, while "+12" decodes to a blank and 12 and fails.
  const std::vector<CountCase> cases = {
      {kUrlEncoded, "product%5B2%5D=3", "", 3, 200},
      {kUrlEncoded, "product[2]=abc", "", 0, 400},
      {kUrlEncoded, "product[2]=", "", 0, 200},
      {kUrlEncoded, "name=x", "", 0, 200},
      {kUrlEncoded, "product[2]=4&product[2]=5", "", 4, 200},
      {kUrlEncoded, "product[2]=6", "product[2]=7", 6, 200},
      {kUrlEncoded, "", "product[2]=7", 7, 200},
      {kUrlEncoded, "product[2]=-12", "", -12, 200},
      {kUrlEncoded, "product[2]=%2B12", "", 12, 200},
      {kUrlEncoded, "product[2]=+12", "", 0, 400},  // "+" is a blank
      {kUrlEncoded, "product[2]=1%202", "", 0, 400},
      {kUrlEncoded, "product[2]=9223372036854775807", "", 9223372036854775807, 200},
      {kUrlEncoded, "product[2]=-9223372036854775808", "", INT64_MIN, 200},
      {kUrlEncoded, "product[2]=9223372036854775808", "", 0, 400},
      {kUrlEncoded, "product[2]=0x10", "", 0, 400},
      {kUrlEncoded, "product[2]=1.5", "", 0, 400},
      {kUrlEncoded, "product[2]=-", "", 0, 400},
      {kUrlEncoded, "product[2]=3&x=%zz", "", 0, 400},  // a malformed body fills nothing
      {kUrlEncoded, "product[2]=3;x=1", "", 0, 400},
      {kUrlEncoded, "product[2]=3", "a=%", 0, 400},
      {"Application/X-WWW-Form-Urlencoded; charset=utf-8", "product[2]=8", "", 8, 200},
      {"text/plain", "product[2]=8", "", 0, 200},  // only the query string counts
      {"", "product[2]=8", "product[2]=9", 9, 200},
      {"application/json", "{\"count\": 11}", "", 11, 200},
      {"application/json", "{\"Count\": \"11\"}", "", 0, 400},
      {"application/json", "{\"Count\": 1.5}", "", 0, 400},
      {"application/json", "{\"Count\": null}", "", 0, 200},
      {"application/json", "{\"Count\": 9223372036854775807}", "", INT64_MAX, 200},
      {"application/json", "{\"Count\": 9223372036854775808}", "", 0, 400},
      {"application/json", "{\"Count\": -3}", "", -3, 200},
      {"application/json", "{\"count\": 4, \"COUNT\": 5}", "", 4, 200},  // the first match counts
      {"application/json", "{\"Count\": 2} x", "", 0, 400},
      {"application/json", "[1]", "", 0, 400},
      {"application/json", "", "", 0, 400},
      {"application/xml", "<Count>3</Count>", "", 0, 400},
      {"multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"product[2]\"\r\n\r\n5\r\n--XyZ--\r\n", "", 5, 200},
      {"multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\n5\r\n--XyZ--\r\n", "product[2]=6", 0, 200},
      {"multipart/form-data; boundary=XyZ", "--XyZ\r\nContent-Disposition: form-data; name=\"product[2]\"\r\n\r\n5",
       "", 0, 400},
      {"multipart/form-data", "--XyZ--\r\n", "", 0, 400},
  };
  for (const CountCase& c : cases) {
    web::Context context = post(c.contentType, c.body, c.query);
    std::int64_t count = 0;
    // Each binding gives the form name, the JSON name and the variable to fill; the variable's
    // type decides how the text is read.
    auto failure = web::bindForm(context, {{"product[2]", "Count", &count}});
    std::string label = c.contentType + " body=" + c.body + " query=" + c.query;
    EXPECT_EQ(count, c.count) << label;
    EXPECT_EQ(context.status(), c.status) << label;
    // The result, the status and the commit must agree: a refusal has already committed its 400
    // when bindForm returns, while a success leaves the answer open for the handler.
    EXPECT_EQ(!failure, c.status == 400) << label;
    EXPECT_EQ(context.committed(), c.status == 400) << label;
  }
}

TEST(BindForm, JsonNestedBeyondTheBoundIsRefused) {
  // The object itself is the first level, so levels - 1 arrays are added: nested(32) has 31 pairs
  // of brackets inside the braces.
  auto nested = [](int levels) {
    return "{\"Count\": 3, \"x\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  std::int64_t count = 0;
  web::Context deepest = post("application/json", nested(32));
  EXPECT_TRUE(web::bindForm(deepest, {{"product[2]", "Count", &count}}));
  EXPECT_EQ(count, 3);
  count = 0;
  // One level more is refused as a whole. Count stands before the deep part and is sound, yet it
  // is not filled in, and neither does it matter that x is not a bound field.
  web::Context tooDeep = post("application/json", nested(33));
  EXPECT_FALSE(web::bindForm(tooDeep, {{"product[2]", "Count", &count}}));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(tooDeep.status(), 400);
}

TEST(BindForm, FirstFailureStopsTheFilling) {
  web::Context context = post(kUrlEncoded, "name=Ada&count=x&email=a%40b.nl&city=+Delft+");
  std::string name, email, city;
  std::int64_t count = 0;
  // The name, ahead of the bad count, keeps its value, and the email after it is not reached. A
  // caller must therefore not use the variables after a failure, as some may be filled.
  auto failure =
      web::bindForm(context, {{"name", "Name", &name}, {"count", "Count", &count}, {"email", "Email", &email}});
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error(), "form field count: \"x\" is not a whole number");
  EXPECT_EQ(name, "Ada");
  EXPECT_EQ(email, "");
  EXPECT_EQ(context.status(), 400);

  // With the bad count in front nothing is filled. The name is cleared first because it still
  // holds "Ada" from the binding above.
  web::Context first = post(kUrlEncoded, "count=x&name=Ada&email=a%40b.nl");
  name.clear();
  EXPECT_FALSE(
      web::bindForm(first, {{"count", "Count", &count}, {"name", "Name", &name}, {"email", "Email", &email}}));
  EXPECT_EQ(name, "");
  EXPECT_EQ(email, "");

  web::Context texts = post(kUrlEncoded, "city=+Delft+&email=a%40b.nl");
  EXPECT_TRUE(web::bindForm(texts, {{"city", "City", &city}, {"email", "Email", &email}}));
  EXPECT_EQ(city, " Delft ");  // texts are taken without trimming
  EXPECT_EQ(email, "a@b.nl");
}

TEST(BindForm, TooLargeBodies) {
  // One byte over the limit. No fields are bound, so the failure comes from reading the body and
  // not from a value in it.
  web::Context big = post(kUrlEncoded, std::string(web::kMaxUrlEncodedBody + 1, 'a'));
  auto failure = web::bindForm(big, {});
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error(), "http: POST too large");

  web::FormValues values;
  std::string body = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n" + std::string(100, 'x') +
                     "\r\n--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"big.bin\"\r\n\r\n" +
                     std::string(1000, 'y') + "\r\n--b--\r\n";
  // Only the 100 bytes of the text value count, not the part headers or the 1000 bytes of the
  // file: a limit of 99 refuses the message and 100 accepts it.
  EXPECT_EQ(web::parseMultipart(body, "b", values, 99).error(), "multipart: message too large");
  values.clear();
  EXPECT_TRUE(web::parseMultipart(body, "b", values, 100)) << "file parts do not count and are skipped";
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].first, "a");
}

TEST(FormValue, SourcesInOrder) {
  EXPECT_EQ(web::formValue(post(kUrlEncoded, "x=1", "id=tr_q"), "id"), "tr_q");
  // The order differs by type: a URL-encoded body comes before the query, but the multipart body
  // below comes after it, so there "query" wins.
  EXPECT_EQ(web::formValue(post(kUrlEncoded, "id=body", "id=query"), "id"), "body");
  EXPECT_EQ(web::formValue(post(kUrlEncoded, "id=%zz&id=ok"), "id"), "ok");  // unreadable values are absent
  EXPECT_EQ(web::formValue(post(kUrlEncoded, "other=1"), "id"), "");
  std::string multipart = "--b\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\nbody\r\n--b--\r\n";
  EXPECT_EQ(web::formValue(post("multipart/form-data; boundary=b", multipart, "id=query"), "id"), "query");
  // The boundary may be quoted in the header; without a query value the multipart body is used.
  EXPECT_EQ(web::formValue(post("multipart/form-data; boundary=\"b\"", multipart), "id"), "body");
}

TEST(UrlEncoded, StrictParsingReportsTheFirstFailure) {
  web::FormValues values;
  // A bad pair is dropped and parsing goes on, but the first error is the one reported. Here d
  // fails on its escape and "e=2;f=3" on its semicolon, so the message names %zz. The empty piece
  // between the two ampersands is skipped, and c without an equals sign gets an empty value. That
  // lets formValue use the sound pairs of a body that bindForm refuses.
  EXPECT_EQ(web::parseUrlEncoded("a=1&&b=x+y&c&d=%41%zz&e=2;f=3&g=%C3%A9", values).error(),
            "bad percent-escape \"%zz\"");
  web::FormValues expected = {{"a", "1"}, {"b", "x y"}, {"c", ""}, {"g", "\xC3\xA9"}};
  EXPECT_EQ(values, expected);
  values.clear();
  EXPECT_EQ(web::parseUrlEncoded("a=1;b=2", values).error(), "invalid semicolon separator in query");
  // An escape cut off by the end of the text is reported with just the characters that are there.
  EXPECT_EQ(web::parseUrlEncoded("a=%4", values).error(), "bad percent-escape \"%4\"");
}

}  // namespace
