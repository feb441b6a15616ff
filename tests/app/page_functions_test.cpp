#include "app/page_functions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tmpl/render.hpp"

namespace {

TEST(FormatMoney, EurosWithTwoDecimals) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1999, "€19.99"},
      {-250, "€-2.50"},
      {0, "€0.00"},
      {-5, "€-0.05"},
      {100, "€1.00"},
      // Beyond the exact range of a double: the digits are still the cents given.
      {std::numeric_limits<std::int64_t>::max(), "€92233720368547758.07"},
      {std::numeric_limits<std::int64_t>::min(), "€-92233720368547758.08"},
  };
  for (const auto& [cents, want] : cases) EXPECT_EQ(app::formatMoney(cents), want) << cents;
}

TEST(FormatMoney, InPagesAsTextAndAsValue) {
  const tmpl::Value data(tmpl::Map{{"total", 4248}});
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
    EXPECT_EQ(r.out, "<p>") << call;
    EXPECT_EQ(r.error,
              "t.html:1:6: in template \"t.html\": formatMoney failed: formatMoney takes one integer "
              "amount of cents")
        << call;
  }
}

}  // namespace
