/*
 * Converts a table of small HTML snippets to plain text and compares each whole result, covering
 * white space, breaks, tables, character references, links and lists.
 */
#include "mail/plain_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PlainText, ReadsAsTheHtmlShowsIt) {
  // A link whose text already is its mail address gets no address behind it, while other link text
  // does. An unknown reference and a bare ampersand stay as written, and an escaped ampersand
  // inside an href is decoded too.
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>Beste  Zoë,</p>\n<p>Dank\nje wel!</p>", "Beste Zoë,\n\nDank je wel!"},
      {"<strong>Zoë</strong><br>\n  Kade 1<br>1011 AB Amsterdam", "Zoë\nKade 1\n1011 AB Amsterdam"},
      {"<table><tr><td>3 × cd</td><td>€45.00</td></tr><tr><td>Verzendkosten</td><td>€2.50</td></tr></table>",
       "3 × cd €45.00\nVerzendkosten €2.50"},
      {"<head><title>Kop</title><style>p { color: red }</style></head><body>Tekst</body>", "Tekst"},
      {"zangeres &amp; theatermaker &#8364;&#x20AC; &lt;b&gt; &onbekend; a&b", "zangeres & theatermaker €€ <b> &onbekend; a&b"},
      {"&#0;&#xD800;&#x110000;&#x10FFFF;", "\uFFFD\uFFFD\uFFFD\U0010FFFF"},  // no character: the replacement one
      {"Mail <a href=\"mailto:vragen@example.org\">vragen@example.org</a>", "Mail vragen@example.org"},
      {"Zie <a href=\"https://example.org/x?a=1&amp;b=2\">de site</a>.", "Zie de site (https://example.org/x?a=1&b=2)."},
      {"<ul><li>een</li><li>twee</li></ul><!-- <p>weg</p> -->", "- een\n- twee"},
  };
  // Every line ends in a line feed, the last one too.
  for (const auto& c : cases) EXPECT_EQ(mail::plainTextOf(c.html), std::string(c.text) + "\n") << c.html;
}

}  // namespace
