/*
 * Checks how an address text is split into display name and bare address, how such a pair is
 * written back, and how both feed the sender and recipients of an envelope. Tables of accepted and
 * refused texts go through parseAddress, the format test sends its output back through that
 * parser, and the envelope tests build their messages with mailTo. A result holds a value or an
 * error, so ok() is asserted before a value is read. The tests share no state.
 */
#include "mail/address.hpp"

#include "mail/internal/envelope.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mail {
namespace {

// Blanks around the text and runs of blanks in an unquoted name are reduced, comments in
// parentheses vanish, and a quoted name loses its quotes. A quoted part before the @ keeps them:
// there the backslash before d goes, but those before a quote or a backslash stay.
TEST(ParseAddress, AcceptsTheCommonForms) {
  struct Case {
    std::string text;
    std::string name;
    std::string address;
  };
  const std::vector<Case> cases = {
      {"zoe@example.nl", "", "zoe@example.nl"},
      {"  zoe@example.nl  ", "", "zoe@example.nl"},
      {"<zoe@example.nl>", "", "zoe@example.nl"},
      {"Zoë <zoe@example.nl>", "Zoë", "zoe@example.nl"},
      {"Zoë  de Vries<zoe@example.nl>", "Zoë de Vries", "zoe@example.nl"},
      {"\"Jansen, Zoë\" <zoe@example.nl>", "Jansen, Zoë", "zoe@example.nl"},
      {"\"say \\\"hi\\\"\" <zoe@example.nl>", "say \"hi\"", "zoe@example.nl"},
      {"\"admin\" <admin@mirel.example>", "admin", "admin@mirel.example"},
      {"J. Jansen <j@example.nl>", "J. Jansen", "j@example.nl"},
      {"zoe.jansen+cd@sub.example.nl", "", "zoe.jansen+cd@sub.example.nl"},
      {"\"zoe jansen\"@example.nl", "", "\"zoe jansen\"@example.nl"},
      {"\"a\\\"b\\\\c\\d\"@example.nl", "", "\"a\\\"b\\\\cd\"@example.nl"},
      {"zoe@[127.0.0.1]", "", "zoe@[127.0.0.1]"},
      {"Zoë (koper) <zoe@example.nl> (cd)", "Zoë", "zoe@example.nl"},
      {"zoë@example.nl", "", "zoë@example.nl"},
  };
  for (const Case& c : cases) {
    AddressResult r = parseAddress(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(r.value().name, c.name) << c.text;
    EXPECT_EQ(r.value().address, c.address) << c.text;
  }
}

// The full reason is compared, so rewording a message means changing this table too. A line break
// gets no special treatment as a separator: with more text after it, the parser reports a second
// address.
TEST(ParseAddress, RejectsWithAReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "no address given"},
      {"   ", "no address given"},
      {"bareword", "neither an @ nor an address in <>"},
      {"Zoë de Vries", "neither an @ nor an address in <>"},
      {"\"admin\" <>", "nothing before the @"},
      {"\"admin\" <\"Shop\" <shop@mirel.example>>", "no @ between the name and the domain"},
      {"zoe@", "nothing after the @"},
      {"@example.nl", "nothing before the @"},
      {"zoe@example..nl", "a dot at the start or end of the domain, or two in a row"},
      {".zoe@example.nl", "a dot at the start or end of the part before the @, or two in a row"},
      {"zoe@example.nl, ann@example.nl", "more than one address"},
      {"Zoë <zoe@example.nl", "a < without its >"},
      {"\"Zoë <zoe@example.nl>", "a quote without its closing quote"},
      {"zoe@example.nl\r\nBcc: evil@example.com", "more than one address"},
      {"zoe\n@example.nl", "no @ between the name and the domain"},
      {"\"Zo\r\ne\" <zoe@example.nl>", "a character quoted text may not hold"},
      {"Zoë (open <zoe@example.nl>", "a ( without its )"},
  };
  for (const Case& c : cases) {
    AddressResult r = parseAddress(c.text);
    EXPECT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(FormatAddress, QuotesTheNameAndParsesBack) {
  EXPECT_EQ(formatAddress("admin", "admin@mirel.example"), "\"admin\" <admin@mirel.example>");
  EXPECT_EQ(formatAddress("", "admin@mirel.example"), "admin@mirel.example");
  std::string tricky = formatAddress("a \"b\" \\ c", "x@example.nl");
  // The name holds both characters that need a backslash inside quotes, so getting it back
  // unchanged shows that escaping and unescaping match.
  AddressResult r = parseAddress(tricky);
  ASSERT_TRUE(r.ok()) << tricky;
  EXPECT_EQ(r.value().name, "a \"b\" \\ c");
  // An empty address or one with a display name of its own does not parse.
  EXPECT_FALSE(parseAddress(formatAddress("admin", "")).ok());
  EXPECT_FALSE(parseAddress(formatAddress("admin", "Boss <boss@mirel.example>")).ok());
}

Message mailTo(std::string to, std::vector<std::string> bcc) {
  Message m;
  m.from = "Mirel Dassveld <shop@mirel.example>";
  m.to = std::move(to);
  m.bcc = std::move(bcc);
  return m;
}

// Recipients are the To address followed by Bcc, compared as bare addresses. Here four values give
// two recipients, because the later zoe and admin entries repeat earlier ones despite their
// different spelling.
TEST(Envelope, SenderAndRecipientsInOrderEachOnce) {
  EnvelopeResult r = envelopeOf(mailTo("Zoë <zoe@example.nl>", {"\"admin\" <admin@mirel.example>",
                                                                 "zoe@example.nl", "admin@mirel.example"}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().sender, "shop@mirel.example");
  EXPECT_EQ(r.value().recipients, (std::vector<std::string>{"zoe@example.nl", "admin@mirel.example"}));
}

// The value is shown escaped, with CR LF as \r\n and a quote as \", so the error stays on one
// line.
TEST(Envelope, AnUnparsableValueIsNamedInQuotes) {
  EXPECT_EQ(envelopeOf(mailTo("bareword", {})).error(),
            "invalid address \"bareword\": neither an @ nor an address in <>");
  EXPECT_EQ(envelopeOf(mailTo("zoe@example.nl", {"\"admin\" <>"})).error(),
            "invalid address \"\\\"admin\\\" <>\": nothing before the @");
  EXPECT_EQ(envelopeOf(mailTo("zoe@example.nl\r\nBcc: x@y.nl", {})).error(),
            "invalid address \"zoe@example.nl\\r\\nBcc: x@y.nl\": more than one address");
  // To is valid here, so the error can only come from the sender.
  Message badFrom = mailTo("zoe@example.nl", {});
  badFrom.from = "shop";
  EXPECT_EQ(envelopeOf(badFrom).error(), "invalid address \"shop\": neither an @ nor an address in <>");
}

}  // namespace
}  // namespace mail
