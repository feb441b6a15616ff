/*
 * Renders small templates with the functions that app::pageFunctions supplies and compares the
 * text they write: money from cents, Dutch and ISO dates, and the site's settings. Wrong arguments
 * must stop the page with an error that names the function and what it takes. SiteIdentity::host
 * is checked directly, without a template.
 */
#include "app/page_functions.hpp"

#include <gtest/gtest.h>

#include "app/content_views.hpp"
#include "events/my_time.hpp"
#include "tmpl/reflect.hpp"
#include "tmpl/render.hpp"

namespace {

TEST(FormatMoney, InPagesAsTextAndAsValue) {
  const tmpl::Value data(tmpl::Map{{"total", 4248}});
  // The len of 7 counts bytes: the euro sign takes three in UTF-8 and "0.05" four.
  EXPECT_EQ(tmpltest::render("<td>{{formatMoney .total}}</td>{{$t := formatMoney 5}}{{len $t}}:{{$t}}", data,
                             app::pageFunctions()),
            "<td>€42.48</td>7:€0.05");
}

TEST(FormatMoney, RefusesAnythingButOneInteger) {
  // A literal, no argument and a text read from the data: each way in to the call.
  for (const char* call : {"formatMoney \"19.99\"", "formatMoney", "formatMoney ."}) {
    const std::string text = std::string("<p>{{") + call + "}}</p>";
    const auto set = tmpltest::makeSet({{"t.html", text}}, app::pageFunctions());
    const tmpltest::Rendered r = tmpltest::renderTwice(*set, "t.html", tmpl::Value("19.99"));
    // What was written before the failing call stays in the output, hence "<p>". The error points
    // at column 6, since "<p>{{" fills the first five.
    EXPECT_EQ(r.out, "<p>") << call;
    EXPECT_EQ(r.error,
              "t.html:1:6: in template \"t.html\": formatMoney failed: formatMoney takes one integer "
              "amount of cents")
        << call;
  }
}

TEST(DutchForms, DatesInPages) {
  // The rows cover the irregular short forms: maart becomes "mrt.", and mei is not shortened, so
  // it has no full stop. The day loses its leading zero in dutchDate but keeps it in isoDate.
  const struct {
    const char* date;
    const char* shown;  // dutchDate | dutchMonth | isoDate
  } cases[] = {
      {"2035-10-04", "4 okt. 2035|oktober 2035|2035-10-04"},
      {"2036-07-31", "31 jul. 2036|juli 2036|2036-07-31"},
      {"2035-09-14", "14 sep. 2035|september 2035|2035-09-14"},
      {"2035-05-01", "1 mei 2035|mei 2035|2035-05-01"},
      {"2035-03-09", "9 mrt. 2035|maart 2035|2035-03-09"},
  };
  for (const auto& c : cases) {
    const events::MyTime date = events::ParseDate(c.date);
    const tmpl::Value data(tmpl::Map{{"d", tmpl::borrow(date)}});
    EXPECT_EQ(tmpltest::render("{{dutchDate .d}}|{{dutchMonth .d}}|{{isoDate .d}}", data, app::pageFunctions()), c.shown);
  }
  // The forms of the date methods stay as they were.
  const events::MyTime july = events::ParseDate("2036-07-09");
  EXPECT_EQ(tmpltest::render("{{.d.Format}}|{{.d.Title}}", tmpl::Value(tmpl::Map{{"d", tmpl::borrow(july)}}),
                             app::pageFunctions()),
            "09 Jul 2036|July 2036");
  const auto set = tmpltest::makeSet({{"t.html", "{{dutchDate .}}"}}, app::pageFunctions());
  // The text looks like a date but is still a string value, which dutchDate refuses instead of
  // parsing.
  const std::string error = tmpltest::renderTwice(*set, "t.html", tmpl::Value("2035-10-04")).error;
  EXPECT_NE(error.find("dutchDate failed: dutchDate takes one date"), std::string::npos) << error;
}

TEST(SiteFunctions, WriteTheSettings) {
  const app::SiteIdentity site{"https://www.example.org", "Mirel Dassveld", "Sola Mira!", "vragen@example.org"};
  EXPECT_EQ(tmpltest::render("{{siteURL}}|{{artistName}}|{{tourTitle}}|{{with contactEmail}}{{.}}{{end}}",
                             tmpl::Value(), app::pageFunctions(base::systemClock(), site)),
            "https://www.example.org|Mirel Dassveld|Sola Mira!|vragen@example.org");
  // The host loses its port and path. An address that is empty or has no scheme gives "localhost".
  const struct {
    const char* url;
    const char* host;
  } hosts[] = {
      {"https://www.example.org", "www.example.org"},
      {"https://www.example.org:8443/site", "www.example.org"},
      {"", "localhost"},
      {"www.example.org", "localhost"},
  };
  for (const auto& h : hosts) EXPECT_EQ((app::SiteIdentity{h.url, "", "", ""}.host()), h.host) << h.url;
}

}  // namespace
