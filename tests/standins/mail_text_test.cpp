/*
 * Checks how the text of a mail is taken apart: finding a header, splitting head from body,
 * decoding quoted-printable and picking out the HTML part.
 */
#include "standins/internal/mail_text.hpp"

#include <gtest/gtest.h>

namespace standins {
namespace {

TEST(MailText, HeaderValuesAreFoundWholeAndUnfolded) {
  const std::string head =
      "From: Mirel <shop@example.org>\r\n"
      "Subject: Je bestelling\r\n"
      "  van twee cd's\r\n"
      "X-Subject: not this one\r\n"
      "To:zoe@example.nl";
  // Names must match whole, so neither X-Subject nor Subj finds the Subject line. Unfolding drops
  // the line break and keeps both blanks of the continuation line; a missing header gives an empty
  // text.
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"Subject", "Je bestelling  van twee cd's"},
      {"From", "Mirel <shop@example.org>"},
      {"To", "zoe@example.nl"},
      {"Date", ""},
      {"Subj", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(headerValue(head, c.name), c.value) << c.name;
}

TEST(MailText, SplitsAtTheFirstEmptyLineOnly) {
  // The line break before the empty line goes to neither part. Without an empty line everything is
  // head, its last line break included.
  const MailParts parts = splitMail("Subject: x\r\n\r\nline one\r\n\r\nline two\r\n");
  EXPECT_EQ(parts.head, "Subject: x");
  EXPECT_EQ(parts.body, "line one\r\n\r\nline two\r\n");
  EXPECT_EQ(splitMail("Subject: x\r\n").head, "Subject: x\r\n");
  EXPECT_EQ(splitMail("Subject: x\r\n").body, "");
}

TEST(MailText, QuotedPrintableIsDecodedAndStrayEqualsSignsStay) {
  // An equals sign at a line end joins the lines; one without two hex digits after it stays.
  const struct {
    const char* encoded;
    const char* decoded;
  } cases[] = {
      {"Zo=C3=AB", "Zoë"},
      {"een lange re=\r\ngel", "een lange regel"},
      {"<p style=3D\"x\">", "<p style=\"x\">"},
      {"1 =3d 1", "1 = 1"},
      {"a = b", "a = b"},
      {"eind=", "eind="},
      {"=G1", "=G1"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeQuotedPrintable(c.encoded), c.decoded) << c.encoded;
}

TEST(MailText, TheHtmlOfAMailIsItsHtmlPart) {
  // No case names a transfer encoding, yet the HTML comes back decoded.
  const std::string multipart =
      "Content-Type: multipart/alternative; boundary=\"=_b\"\r\n\r\n"
      "--=_b\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nplat\r\n"
      "--=_b\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<p>Zo=C3=AB</p>\r\n--=_b--\r\n";
  const struct {
    std::string data;
    std::string html;
  } cases[] = {
      {multipart, "<p>Zo\xC3\xAB</p>"},
      {"Content-Type: text/html; charset=UTF-8\r\n\r\n<p>=3D</p>", "<p>=</p>"},
      {"Content-Type: multipart/mixed; boundary=\"x\"\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\n"
       "plat\r\n--x--\r\n",
       ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlBodyOf(c.data), c.html) << c.data;
}

}  // namespace
}  // namespace standins
