/*
 * Checks the parts of the SMTP conversation that need no connection: choosing a login mechanism,
 * building and encoding login responses, reading replies and the extension list, and preparing the
 * mail text for DATA. The functions are called directly with fixed input. A failure therefore
 * points at one rule and not at the conversation around it.
 */
#include "mail/smtp_auth.hpp"

#include "mail/internal/envelope.hpp"
#include "mail/smtp_reply.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mail {
namespace {

// An offer that holds no known name, such as XOAUTH2 alone, still gives PLAIN.
TEST(ChooseAuthMechanism, FollowsTheOfferText) {
  struct Case {
    std::string offer;
    AuthMechanism expected;
  };
  const std::vector<Case> cases = {
      {"PLAIN LOGIN", AuthMechanism::kPlain},
      {"LOGIN PLAIN", AuthMechanism::kPlain},
      {"LOGIN", AuthMechanism::kLogin},
      {"LOGIN XOAUTH2", AuthMechanism::kLogin},
      {"PLAIN", AuthMechanism::kPlain},
      {"CRAM-MD5", AuthMechanism::kCramMd5},
      {"PLAIN LOGIN CRAM-MD5", AuthMechanism::kCramMd5},
      {"XOAUTH2", AuthMechanism::kPlain},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseAuthMechanism(c.offer), c.expected) << c.offer;
  }
}

TEST(CramMd5Response, MatchesTheRfc2195Example) {
  EXPECT_EQ(cramMd5Response("tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>"),
            "tim b913a602c7eda7a495b4e6e7334d3890");
}

TEST(PlainResponse, HasAnEmptyAuthorisationIdentity) {
  EXPECT_EQ(base64Encode(plainResponse("shop", "secret")), "AHZcg7ITi8FljxS2");
}

TEST(Base64, RoundTripsAndRejectsGarbage) {
  // The last text starts with a zero byte, so its length is passed; without it the string would be
  // empty.
  for (const std::string& text : std::vector<std::string>{"", "a", "ab", "abc", "Username:", std::string("\0x\0y", 4)}) {
    std::optional<std::string> back = base64Decode(base64Encode(text));
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, text);
  }
  EXPECT_EQ(base64Decode("VXNlcm5hbWU6"), "Username:");
  // Three characters are no whole group of four, and the asterisk below is outside the alphabet.
  EXPECT_FALSE(base64Decode("abc").has_value());
  EXPECT_FALSE(base64Decode("a*c=").has_value());
}

TEST(ParseReplyLine, ReadsCodeContinuationAndText) {
  auto more = parseReplyLine("250-AUTH PLAIN LOGIN");
  ASSERT_TRUE(more);
  EXPECT_EQ(more->code, 250);
  EXPECT_TRUE(more->more);
  EXPECT_EQ(more->text, "AUTH PLAIN LOGIN");
  auto bare = parseReplyLine("354");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->more);
  for (std::string bad : {"", "25", "abc def", "250+x", "\x16\x03\x01"}) {
    EXPECT_FALSE(parseReplyLine(bad)) << bad;
  }
}

TEST(ParseExtensions, KeywordsUpperCasedWithParameters) {
  SmtpReply reply{250, {"mail.example greets you", "auth PLAIN LOGIN", "STARTTLS", "SIZE 1000"}};
  auto ext = parseExtensions(reply);
  // Four lines give three entries, as the first is the server's greeting and no extension.
  EXPECT_EQ(ext.size(), 3u);
  EXPECT_EQ(ext["AUTH"], "PLAIN LOGIN");
  EXPECT_EQ(ext.count("STARTTLS"), 1u);
  EXPECT_EQ(ext.count("MAIL.EXAMPLE"), 0u);
  EXPECT_EQ(reply.text(), "250 mail.example greets you auth PLAIN LOGIN STARTTLS SIZE 1000");
}

// Only dots at a line start are doubled, so the one in "end." stays single. A bare line feed
// becomes a full line end, and text without a final line end gets one before the closing dot.
TEST(DotStuff, DoublesLeadingDotsAndCloses) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ".\r\n"},
      {"a\r\n", "a\r\n.\r\n"},
      {"a", "a\r\n.\r\n"},
      {".\r\n", "..\r\n.\r\n"},
      {"x\r\n.hidden\r\n..two\r\nend.\r\n", "x\r\n..hidden\r\n...two\r\nend.\r\n.\r\n"},
      {"bare\n.lf\n", "bare\r\n..lf\r\n.\r\n"},
      {"\r\n\r\n.", "\r\n\r\n..\r\n.\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dotStuff(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace mail
