/*
 * Checks how a Message becomes the bytes of a mail: compose writes the header lines and the body,
 * and the encoders for header words, folded header lines and quoted-printable text are also tested
 * on their own. Tests start from orderMail, change the fields they are about and compare the
 * result either byte for byte or after undoing the encoding with the mailtest helpers. The date
 * follows the process time zone, which is shared state, so a test that looks at the date sets the
 * zone first.
 */
#include "mail/internal/message.hpp"

#include "mail/internal/message_encoding.hpp"
#include "mail_test_util.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace mail {
namespace {

using mailtest::aprilFifth2022;

// A CR LF at the end adds no empty last line: "a\r\nb\r\n" gives "a" and "b". An empty line in the
// middle is kept as "".
std::vector<std::string> splitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // Text after the last CR LF is kept as a line, so a missing line end does not hide it from the
  // checks.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The + 2 keeps the CR LF that ends the last header line and leaves out the one that forms the
// blank line. The rest of the message therefore starts with "\r\n". The message must have a blank
// line.
std::string headerSection(const std::string& message) {
  return message.substr(0, message.find("\r\n\r\n") + 2);
}

// Every CR is part of a CR LF and every LF follows a CR.
bool onlyCrLfLineEnds(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bounds test comes first, so a CR as the last character returns false before the next
    // character is looked at.
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

// The Message-ID part is fixed, because an empty one would be replaced by a random part and the
// bytes could not be compared. The Bcc entry is there so that tests can see it stay out of the
// message.
Message orderMail() {
  Message m;
  m.from = "Mirel Dassveld <shop@mirel.example>";
  m.to = "zoe@example.nl";
  m.bcc = {"\"admin\" <admin@mirel.example>"};
  m.subject = "Mirel Dassveld bestelling | Mirel speelt kambrel";
  m.htmlBody = "<p>Hallo Zoë,</p>\n<p>Bedankt!</p>\n";
  m.messageIdPart = "order-7.1";
  return m;
}

TEST(Compose, WritesTheExactMessageBytes) {
  // Must come before compose, since the expected Date is local: 12:03:09 UTC plus two hours of
  // summer time.
  mailtest::useCentralEuropeanTime();
  EXPECT_EQ(compose(orderMail(), aprilFifth2022()),
            "Mime-Version: 1.0\r\n"
            "Date: Tue, 05 Apr 2022 14:03:09 +0200\r\n"
            "Message-ID: <order-7.1@mirel.example>\r\n"
            "From: Mirel Dassveld <shop@mirel.example>\r\n"
            "To: zoe@example.nl\r\n"
            "Subject: Mirel Dassveld bestelling | Mirel speelt kambrel\r\n"
            "Content-Type: text/html; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "<p>Hallo Zo=C3=AB,</p>\r\n"
            "<p>Bedankt!</p>\r\n");
}

// Returns the line without its CR LF, or "" when the header is absent, so a comparison fails with
// a readable value.
std::string messageIdLine(const Message& m) {
  std::string message = compose(m, aprilFifth2022());
  std::size_t start = message.find("Message-ID: ");
  if (start == std::string::npos) return "";
  return message.substr(start, message.find("\r\n", start) - start);
}

TEST(Compose, MessageIdNamesTheSendersDomain) {
  struct Case {
    const char* from;
    const char* part;
    const char* expected;  // "*" stands for the random part
  };
  // The domain comes from the address itself, in its own letter case, and a comma in a quoted name
  // does not disturb it. Without a usable address, or with a line break in the value, it is
  // localhost. A part that is empty or holds a blank, a line break or ">" is replaced as a whole
  // by a random one, not trimmed.
  const Case cases[] = {
      {"Mirel Dassveld <shop@mirel.example>", "a.1", "Message-ID: <a.1@mirel.example>"},
      {"shop@Mirel.Example", "a.1", "Message-ID: <a.1@Mirel.Example>"},
      {"\"Zoë, winkel\" <shop@mirel.example>", "a.1", "Message-ID: <a.1@mirel.example>"},
      {"no address at all", "a.1", "Message-ID: <a.1@localhost>"},
      {"shop@mirel.example\r\nBcc: evil@example.com", "a.1", "Message-ID: <a.1@localhost>"},
      {"shop@mirel.example", "", "Message-ID: <*@mirel.example>"},
      {"shop@mirel.example", "a>\r\nBcc: x@y", "Message-ID: <*@mirel.example>"},
      {"shop@mirel.example", "a b", "Message-ID: <*@mirel.example>"},
  };
  for (const Case& c : cases) {
    Message m = orderMail();
    m.from = c.from;
    m.messageIdPart = c.part;
    std::string line = messageIdLine(m);
    std::string expected = c.expected;
    std::size_t star = expected.find('*');
    if (star == std::string::npos) {
      EXPECT_EQ(line, expected) << c.from << " / " << c.part;
      continue;
    }
    ASSERT_TRUE(line.starts_with(expected.substr(0, star))) << line;
    ASSERT_TRUE(line.ends_with(expected.substr(star + 1))) << line;
    // The random part is as long as the line without the other characters of the pattern. Here the
    // pattern has 29 characters, one of them the star, and the line has 60, so 60 - 29 + 1 = 32.
    std::string random = line.substr(star, line.size() - expected.size() + 1);
    EXPECT_EQ(random.size(), 32u) << line;
    EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << line;
    // Composing the same mail again at the same time must still give another id, so the part
    // cannot be derived from the content or the date.
    EXPECT_NE(messageIdLine(m), line) << "each mail gets its own random part";
  }
}

TEST(Compose, NeverWritesBcc) {
  std::string message = compose(orderMail(), aprilFifth2022());
  EXPECT_EQ(message.find("Bcc"), std::string::npos);
  // Looks for the address as well as the header name, so a copy under any other header would be
  // found too.
  EXPECT_EQ(message.find("admin@mirel.example"), std::string::npos);
}

TEST(MailDate, UsesTheLocalZoneAndEnglishNames) {
  mailtest::useCentralEuropeanTime();
  EXPECT_EQ(formatMailDate(aprilFifth2022()), "Tue, 05 Apr 2022 14:03:09 +0200");
  // Winter time, a single-digit day and a negative offset.
  auto january = std::chrono::system_clock::from_time_t(1641081600);  // 2022-01-02T00:00:00Z
  EXPECT_EQ(formatMailDate(january), "Sun, 02 Jan 2022 01:00:00 +0100");
  // In a POSIX rule a positive offset lies west of Greenwich, so +3:30 means UTC-03:30. Midnight
  // UTC on Sunday becomes 20:30 on Saturday, which changes the day name and the date as well as
  // the hour.
  setenv("TZ", "<-0330>+3:30", 1);
  // Makes the C library take over the changed TZ. The zone stays set for later tests in the same
  // process.
  tzset();
  EXPECT_EQ(formatMailDate(january), "Sat, 01 Jan 2022 20:30:00 -0330");
}

TEST(Compose, EncodesANonAsciiBuyerNameOnlyInTheDisplayName) {
  Message m = orderMail();
  m.to = "Zoë <zoe@example.nl>";
  m.from = "\"Mirel Dassveld, zangeres\" <shop@mirel.example>";
  m.subject = "Bestelling voor Zoë";
  std::string headers = headerSection(compose(m, aprilFifth2022()));
  // The line breaks in the searched text tie the match to a whole header line, so nothing may
  // stand before or after the value. The address must stay outside the encoded word to remain
  // usable for delivery.
  EXPECT_NE(headers.find("\r\nTo: =?UTF-8?q?Zo=C3=AB?= <zoe@example.nl>\r\n"), std::string::npos)
      << headers;
  EXPECT_NE(headers.find("\r\nSubject: =?UTF-8?q?Bestelling_voor_Zo=C3=AB?=\r\n"), std::string::npos)
      << headers;
  // ASCII values stay as they are, quotes included.
  EXPECT_NE(headers.find("\r\nFrom: \"Mirel Dassveld, zangeres\" <shop@mirel.example>\r\n"),
            std::string::npos)
      << headers;
}

TEST(Compose, EncodesAWholeValueThatIsNoPlainAddress) {
  Message m = orderMail();
  m.to = "zoë@example.nl";
  std::string headers = headerSection(compose(m, aprilFifth2022()));
  // There is no name with an address in angle brackets to separate, so the whole value becomes one
  // encoded word, with "@" and "." escaped too.
  EXPECT_NE(headers.find("\r\nTo: =?UTF-8?q?zo=C3=AB=40example=2Enl?=\r\n"), std::string::npos)
      << headers;
}

TEST(EncodeWords, LongTextSplitsIntoWordsWithinLimitsWithoutBreakingCharacters) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "Zoë én Ümit ";
  // 67 is the room left on a 76-character line after the nine characters of "Subject: ". Later
  // words may have 75, since a continuation line starts with one blank.
  std::string encoded = encodeWords(text, 67);
  std::istringstream words(encoded);
  std::string word;
  std::string decoded;
  bool first = true;
  while (words >> word) {
    EXPECT_LE(word.size(), first ? 67u : 75u) << word;
    first = false;
    bool ok = false;
    std::string part = mailtest::decodeQWord(word, ok);
    ASSERT_TRUE(ok) << word;
    // A word ends on a whole UTF-8 sequence: its last lead byte has all its continuation bytes.
    std::size_t lead = part.size();
    while (lead > 0 && (static_cast<unsigned char>(part[lead - 1]) & 0xC0) == 0x80) --lead;
    // The loop stopped just after the last byte that is not a continuation byte. For a word ending
    // in ë, C3 AB, it steps over AB, and one byte follows the lead byte C3; a cut after C3 would
    // leave none. A word ending in ASCII needs no check.
    if (lead > 0 && static_cast<unsigned char>(part[lead - 1]) >= 0xC0) {
      EXPECT_EQ(part.size() - lead, 1u) << word;  // é, ë, Ü are two bytes
    }
    // The words are joined without a blank, because white space between encoded words is not part
    // of the text; the blanks of the text are encoded inside the words.
    decoded += part;
  }
  EXPECT_EQ(decoded, text);
}

TEST(Compose, LongNonAsciiSubjectFoldsIntoLinesOfAtMost76) {
  Message m = orderMail();
  m.subject.clear();
  // Twelve times 21 bytes is 252, far too much for one line, so folding is certain to happen.
  for (int i = 0; i < 12; ++i) m.subject += "Bestelling voor Zoë ";
  std::string headers = headerSection(compose(m, aprilFifth2022()));
  for (const std::string& line : splitCrLf(headers)) EXPECT_LE(line.size(), 76u) << line;
  std::string subjectLine;
  // Unfolding removes the line breaks but keeps the blanks after them, which then separate the
  // encoded words for the stream below.
  for (const std::string& line : splitCrLf(mailtest::unfold(headers))) {
    if (line.starts_with("Subject: ")) subjectLine = line.substr(9);
  }
  std::istringstream words(subjectLine);
  std::string word;
  std::string decoded;
  while (words >> word) {
    bool ok = false;
    decoded += mailtest::decodeQWord(word, ok);
    EXPECT_TRUE(ok) << word;
  }
  EXPECT_EQ(decoded, m.subject);
}

TEST(HeaderLine, FoldsAtBlanksOnlyAndOnlyWhenLong) {
  struct Case {
    std::string value;
    std::vector<std::string> lines;
  };
  std::string word10 = "abcdefghi ";
  std::string long80;
  for (int i = 0; i < 8; ++i) long80 += word10;
  long80.pop_back();  // 79 characters, 7 blanks
  std::string noBlank(100, 'x');
  // "Subject: " and six words take 68 characters; a seventh would make 78, past the limit of 76,
  // so the fold comes before it. The blank at the fold moves to the next line. A value without
  // blanks stays whole however long it is, and the blank after the colon is not used as a place to
  // fold.
  const std::vector<Case> cases = {
      {"short value", {"Subject: short value"}},
      {long80,
       {"Subject: abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi",
        " abcdefghi abcdefghi"}},
      {noBlank, {"Subject: " + noBlank}},
      {noBlank + " tail", {"Subject: " + noBlank, " tail"}},
  };
  for (const Case& c : cases) {
    std::string folded = headerLine("Subject", c.value);
    EXPECT_EQ(splitCrLf(folded), c.lines) << c.value;
    EXPECT_TRUE(folded.ends_with("\r\n")) << c.value;
    // Folding may only put CR LF before a blank that is already there; an added or lost blank
    // would show up here.
    EXPECT_EQ(mailtest::unfold(folded), "Subject: " + c.value + "\r\n") << c.value;
  }
}

TEST(QuotedPrintable, EncodesTable) {
  struct Case {
    std::string in;
    std::string out;
  };
  // LF, CR LF and a lone CR each come out as one CR LF, so an existing pair is not doubled. A
  // blank or tab is escaped only at the end of a line or of the text, where transport could strip
  // it. "=" is escaped because it starts an escape itself.
  const std::vector<Case> cases = {
      {"plain <b>text</b>", "plain <b>text</b>"},
      {"a=b", "a=3Db"},
      {"Zoë", "Zo=C3=AB"},
      {"line one\nline two", "line one\r\nline two"},
      {"crlf\r\nkept", "crlf\r\nkept"},
      {"lone\rcr", "lone\r\ncr"},
      {"trailing blank \nand tab\t", "trailing blank=20\r\nand tab=09"},
      {"inner  blanks stay", "inner  blanks stay"},
      {"\x7f\x01", "=7F=01"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeQuotedPrintable(c.in), c.out) << c.in;
}

TEST(QuotedPrintable, LongLinesGetSoftBreaksAndDecodeBack) {
  std::string body;
  for (int i = 0; i < 40; ++i) body += "Zoë=€ ";
  body += "\n" + std::string(300, 'x') + "\n.start of line\n";
  std::string encoded = encodeQuotedPrintable(body);
  for (const std::string& line : splitCrLf(encoded)) {
    EXPECT_LE(line.size(), 76u) << line;
    // A soft break never splits an =XX escape.
    std::size_t eq = line.rfind('=');
    // An "=" at the very end is the soft break itself. Any other last "=" starts an escape and
    // needs two digits after it: in a line of 10 characters that ends in "=09" it is at index 7,
    // and 7 + 3 = 10 still fits.
    if (eq != std::string::npos && eq + 1 != line.size()) {
      EXPECT_LE(eq + 3, line.size()) << line;
    }
  }
  std::string expected = body;
  std::string normalised;
  for (char c : expected) {
    // The encoder writes LF as CR LF, so the expected text gets the same change. The body holds no
    // CR, so no pair can be doubled.
    if (c == '\n') normalised += "\r\n";
    else normalised += c;
  }
  EXPECT_EQ(mailtest::decodeQuotedPrintable(encoded), normalised);
}

// Values with CR or LF try to smuggle in a header or a recipient.
TEST(Compose, LineBreaksInValuesCannotAddHeaders) {
  struct Case {
    std::string field;
    std::string value;
  };
  // CR LF, a lone LF and a lone CR all occur, because any of them might be taken as a line end.
  // The double break would end the headers early and start a false body.
  const std::vector<Case> cases = {
      {"subject", "Bestelling\r\nBcc: evil@example.com"},
      {"subject", "Bestelling\nX-Injected: 1"},
      {"subject", "Bestelling\r\n\r\n<p>fake body</p>"},
      {"to", "zoe@example.nl\r\nBcc: evil@example.com"},
      {"to", "Zoë\r\nBcc: evil@example.com <zoe@example.nl>"},
      {"to", "\"Zoë\r\nX-Injected: 1\" <zoe@example.nl>"},
      {"from", "shop@mirel.example\rBcc: evil@example.com"},
      {"from", "Shop\n <shop@mirel.example>"},
  };
  // Holds the headers in the order compose writes them, so the loop also notices one that has
  // moved.
  const std::vector<std::string> allowed = {"Mime-Version: ", "Date: ",         "Message-ID: ",
                                            "From: ",         "To: ",           "Subject: ",
                                            "Content-Type: ", "Content-Transfer-Encoding: "};
  for (const Case& c : cases) {
    Message m = orderMail();
    (c.field == "subject" ? m.subject : c.field == "to" ? m.to : m.from) = c.value;
    std::string message = compose(m, aprilFifth2022());
    EXPECT_TRUE(onlyCrLfLineEnds(message)) << c.value;
    std::string headers = headerSection(message);
    // Unfolded first, because the continuation of a long value is a line of its own and would not
    // start with a header name.
    std::vector<std::string> lines = splitCrLf(mailtest::unfold(headers));
    // An added header would make nine lines. The assertion also keeps the loop below within both
    // lists.
    ASSERT_EQ(lines.size(), allowed.size()) << c.value << "\n" << headers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(allowed[i])) << c.value << "\n" << headers;
    }
    // What follows the headers must be the blank line and the real body, nothing else, so text
    // from a value cannot have slipped in between.
    EXPECT_EQ(message.substr(headers.size()), "\r\n" + encodeQuotedPrintable(m.htmlBody)) << c.value;
  }
}

}  // namespace
}  // namespace mail
