/*
 * Runs the mail client against a fake SMTP server on the loopback address and judges it by the
 * server's transcript, the mails it accepted and the error text returned. A test sets the fake's
 * options, starts it, derives client settings from its port and sends one order mail through a
 * fresh client. Settings can name one host and port while the socket goes to another, so remote
 * names, port 465 and certificate names can be tried locally. Refusals from the envelope on carry
 * a fixed prefix and still end in QUIT, while earlier ones give the bare reply and no QUIT.
 */
#include "mail/smtp_client.hpp"

#include "mail/address.hpp"
#include "mail/smtp_auth.hpp"
#include "mail_test_util.hpp"
#include "standins/certificates.hpp"
#include "standins/smtp_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace mail {
namespace {

using standins::SmtpOptions;
using standins::SmtpServer;
using standins::SmtpStep;
using Tls = SmtpOptions::Tls;

// Expected in front of errors from MAIL FROM up to the end of the data, and of those for
// unparsable addresses. Greeting, STARTTLS and login failures are compared without it.
constexpr std::string_view kEnvelopeFailure = "mail number 1 could not be sent: ";

Message orderMail() {
  Message m;
  m.from = "Mirel Dassveld <shop@mirel.example>";
  m.to = "Zoë <zoe@example.nl>";
  m.bcc = {formatAddress("admin", "admin@mirel.example")};
  m.subject = "Mirel Dassveld bestelling | Mirel speelt kambrel";
  m.htmlBody = "<p>Hallo Zoë,</p>\n<p>Bedankt voor je bestelling.</p>\n";
  m.messageIdPart = "order-1.1";  // fixed, so that the composed bytes can be compared
  return m;
}

// The client's lines of all connections, in order.
std::vector<std::string> clientLines(const SmtpServer& server) {
  std::vector<std::string> out;
  // The mail's own text is in the transcript as client lines too, between DATA and the closing
  // dot, so a search in the result also covers headers and body. Lines with another mark, such as
  // "*: tls started", are left out.
  for (const auto& session : server.sessions()) {
    for (const std::string& line : session.transcript) {
      if (line.starts_with("C: ")) out.push_back(line.substr(3));
    }
  }
  return out;
}

bool saw(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.starts_with(prefix); });
}

// The fixed clock makes a mail composed in a test equal to the one the client composed. GoogleTest
// builds a new fixture for each test, so certificates do not carry over.
class SmtpClientTest : public ::testing::Test {
 protected:
  SmtpClientTest() : clock_(mailtest::aprilFifth2022()) {}

  // Settings that reach `server` as the local loopback host on a submission port.
  SmtpSettings plainSettings(const SmtpServer& server) const {
    SmtpSettings s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.user = "shop";
    s.password = "secret";
    return s;
  }

  // Settings naming `host`:`port` while connecting to `server`.
  SmtpSettings redirectedSettings(const SmtpServer& server, std::string host, int port) const {
    // Host and port are what the client bases its decisions on, such as TLS from the first byte on
    // 465, the name in the certificate and whether a password may go unencrypted. connectAddress
    // and connectPort only move the socket to the fake.
    SmtpSettings s = plainSettings(server);
    s.host = std::move(host);
    s.port = port;
    s.connectAddress = "127.0.0.1";
    s.connectPort = server.port();
    return s;
  }

  SendResult send(const SmtpSettings& settings, const Message& message = orderMail()) const {
    return SmtpClient(settings, clock_).send(message);
  }

  // Creates the certificates on the first call and reuses them afterwards. Until then ca_ is
  // empty, so a test must call this before it reads ca_.caCertFile.
  SmtpOptions tlsOptions(Tls tls) {
    if (ca_.dir.empty()) ca_ = standins::makeCertificates("test-ca");
    SmtpOptions o;
    o.tls = tls;
    o.certFile = ca_.serverCertFile;
    o.keyFile = ca_.serverKeyFile;
    return o;
  }

  mailtest::FixedClock clock_;
  standins::Certificates ca_;
};

TEST_F(SmtpClientTest, PlainConversationSendsTheComposedMailToToAndBcc) {
  SmtpServer server;
  SendResult result = send(plainSettings(server));
  ASSERT_TRUE(result.ok()) << result.error() << "\n" << server.transcript();
  std::vector<std::string> expected = {"EHLO localhost",
                                       "MAIL FROM:<shop@mirel.example>",
                                       "RCPT TO:<zoe@example.nl>",
                                       "RCPT TO:<admin@mirel.example>",
                                       "DATA"};
  std::vector<std::string> lines = clientLines(server);
  // Five opening commands plus the closing dot and QUIT make seven lines, the least that the fixed
  // positions below need.
  ASSERT_GE(lines.size(), expected.size() + 2) << server.transcript();
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), expected);
  EXPECT_EQ(lines[lines.size() - 2], ".");
  EXPECT_EQ(lines.back(), "QUIT");
  auto mails = server.mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].data, compose(orderMail(), clock_.now()));
  EXPECT_EQ(mails[0].data.find("Bcc"), std::string::npos);
  EXPECT_FALSE(mails[0].tls);
}

TEST_F(SmtpClientTest, MailFromCarriesTheOfferedParameters) {
  struct Case {
    bool eightBit;
    bool utf8;
    std::string mailFrom;
  };
  const std::vector<Case> cases = {
      {false, false, "<shop@mirel.example>"},
      {true, false, "<shop@mirel.example> BODY=8BITMIME"},
      {false, true, "<shop@mirel.example> SMTPUTF8"},
      {true, true, "<shop@mirel.example> BODY=8BITMIME SMTPUTF8"},
  };
  for (const Case& c : cases) {
    SmtpOptions o;
    o.offer8BitMime = c.eightBit;
    o.offerSmtpUtf8 = c.utf8;
    SmtpServer server(o);
    SendResult result = send(plainSettings(server));
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(server.mails().size(), 1u) << c.mailFrom;
    EXPECT_EQ(server.mails()[0].mailFrom, c.mailFrom);
  }
}

// The address is under "Zoë" in one field and "admin" in the other, so the duplicate shows only
// when the bare addresses are compared.
TEST_F(SmtpClientTest, BccEqualToTheBuyerGivesOneRecipient) {
  SmtpServer server;
  Message m = orderMail();
  m.bcc = {formatAddress("admin", "zoe@example.nl")};
  ASSERT_TRUE(send(plainSettings(server), m).ok());
  ASSERT_EQ(server.mails().size(), 1u);
  EXPECT_EQ(server.mails()[0].recipients, std::vector<std::string>{"zoe@example.nl"});
  std::vector<std::string> lines = clientLines(server);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("RCPT TO:"); }),
            1);
  EXPECT_FALSE(saw(lines, "Bcc"));
}

// A line holding just a dot ends the data in SMTP, so the client puts one more dot before each
// line that starts with one: ".hidden line" travels as "..hidden line" and "..two" as "...two".
// The server takes the extra dot off again, which leaves the stored mail equal to the composed
// one.
TEST_F(SmtpClientTest, LinesStartingWithADotAreStuffed) {
  SmtpServer server;
  Message m = orderMail();
  m.htmlBody = "first\n.hidden line\n.\n..two\n";
  ASSERT_TRUE(send(plainSettings(server), m).ok());
  std::vector<std::string> lines = clientLines(server);
  EXPECT_TRUE(saw(lines, "..hidden line"));
  EXPECT_TRUE(saw(lines, "...two"));
  // An exact match, because the prefix ".." would already be found in "..hidden line".
  EXPECT_NE(std::find(lines.begin(), lines.end(), ".."), lines.end());
  ASSERT_EQ(server.mails().size(), 1u);
  EXPECT_EQ(server.mails()[0].data, compose(m, clock_.now()));
}

// A HELO reply lists no extensions, so the envelope follows at once, without a login, although the
// settings hold a user.
TEST_F(SmtpClientTest, RejectedEhloFallsBackToHelo) {
  SmtpOptions o;
  o.refusals[SmtpStep::kEhlo] = "502 command not implemented";
  SmtpServer server(o);
  ASSERT_TRUE(send(plainSettings(server)).ok()) << server.transcript();
  std::vector<std::string> lines = clientLines(server);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "EHLO localhost");
  EXPECT_EQ(lines[1], "HELO localhost");
  EXPECT_EQ(lines[2], "MAIL FROM:<shop@mirel.example>");
}

// CRAM-MD5 wins where it is offered, even when listed last; without it PLAIN goes before LOGIN.
TEST_F(SmtpClientTest, AuthMechanismFollowsTheOffer) {
  struct Case {
    std::string offer;
    std::string used;
  };
  const std::vector<Case> cases = {
      {"PLAIN LOGIN", "PLAIN"},
      {"LOGIN", "LOGIN"},
      {"PLAIN", "PLAIN"},
      {"CRAM-MD5", "CRAM-MD5"},
      {"PLAIN LOGIN CRAM-MD5", "CRAM-MD5"},
  };
  for (const Case& c : cases) {
    SmtpOptions o;
    o.authMechanisms = c.offer;
    SmtpServer server(o);
    SendResult result = send(plainSettings(server));
    ASSERT_TRUE(result.ok()) << c.offer << ": " << result.error() << "\n" << server.transcript();
    ASSERT_EQ(server.sessions().size(), 1u);
    // The fake accepts only correct credentials, CRAM-MD5's HMAC included.
    EXPECT_EQ(server.sessions()[0].authMechanism, c.used) << c.offer;
    EXPECT_TRUE(saw(clientLines(server), "AUTH " + c.used)) << server.transcript();
    EXPECT_EQ(server.mails().size(), 1u) << c.offer;
  }
}

TEST_F(SmtpClientTest, NoUserOrNoAuthOfferMeansNoAuthentication) {
  SmtpOptions offered;
  offered.authMechanisms = "PLAIN";
  SmtpServer withOffer(offered);
  SmtpSettings anonymous = plainSettings(withOffer);
  anonymous.user.clear();
  ASSERT_TRUE(send(anonymous).ok());
  EXPECT_FALSE(saw(clientLines(withOffer), "AUTH"));

  SmtpServer withoutOffer;
  ASSERT_TRUE(send(plainSettings(withoutOffer)).ok());
  EXPECT_FALSE(saw(clientLines(withoutOffer), "AUTH"));
}

TEST_F(SmtpClientTest, WrongPasswordFailsWithTheServerReplyAndSendsNoEnvelope) {
  for (std::string offer : {"PLAIN", "LOGIN", "CRAM-MD5"}) {
    SmtpOptions o;
    o.authMechanisms = offer;
    SmtpServer server(o);
    SmtpSettings s = plainSettings(server);
    s.password = "wrong";
    EXPECT_EQ(send(s).error(), "535 5.7.8 authentication failed") << offer;
    EXPECT_FALSE(saw(clientLines(server), "MAIL FROM")) << server.transcript();
    EXPECT_TRUE(server.mails().empty());
  }
}

// The fake runs on the loopback address, but the client has to judge by the configured host,
// mail.example.org, and refuse. It gives up before AUTH, so not even the name of a mechanism is
// sent.
TEST_F(SmtpClientTest, PasswordNeverGoesUnencryptedToARemoteHost) {
  for (std::string offer : {"PLAIN", "LOGIN", "PLAIN LOGIN"}) {
    SmtpOptions o;
    o.authMechanisms = offer;
    SmtpServer server(o);
    SendResult result = send(redirectedSettings(server, "mail.example.org", 587));
    EXPECT_EQ(result.error(), "unencrypted connection") << offer;
    // The absence checks below could pass too early on a transcript still being written, so wait
    // until the server has seen the session end.
    ASSERT_TRUE(server.waitForEndedSessions(1, std::chrono::seconds(10)));
    std::string transcript = server.transcript();
    EXPECT_FALSE(saw(clientLines(server), "AUTH")) << transcript;
    EXPECT_EQ(transcript.find("secret"), std::string::npos) << transcript;
    // LOGIN would send the password encoded by itself, PLAIN as part of one response with the
    // user, so both encoded forms are searched for.
    EXPECT_EQ(transcript.find(base64Encode("secret")), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find(base64Encode(plainResponse("shop", "secret"))), std::string::npos);
    EXPECT_TRUE(server.mails().empty());
  }
}

// CRAM-MD5 answers the server's challenge with a keyed digest and does not send the password, so
// the same remote, unencrypted setup that fails for PLAIN works here. PLAIN is offered as well and
// must not be picked.
TEST_F(SmtpClientTest, CramMd5NeedsNoEncryption) {
  SmtpOptions o;
  o.authMechanisms = "PLAIN CRAM-MD5";
  SmtpServer server(o);
  ASSERT_TRUE(send(redirectedSettings(server, "mail.example.org", 587)).ok()) << server.transcript();
  EXPECT_EQ(server.sessions()[0].authMechanism, "CRAM-MD5");
}

// The password goes out only after a question the client recognises. An unfamiliar one ends the
// login with an error that quotes it.
TEST_F(SmtpClientTest, LoginAnswersOnlyTheKnownChallenges) {
  SmtpOptions o;
  o.authMechanisms = "LOGIN";
  o.loginPasswordChallenge = "Passphrase:";
  SmtpServer server(o);
  SendResult result = send(plainSettings(server));
  EXPECT_EQ(result.error(), "the server asked \"Passphrase:\" during LOGIN, neither for the user nor the password");
  EXPECT_EQ(server.transcript().find(base64Encode("secret")), std::string::npos);
  EXPECT_TRUE(server.mails().empty());
}

TEST_F(SmtpClientTest, StartTlsWhenOfferedThenGreetsAgain) {
  SmtpOptions o = tlsOptions(Tls::kStartTls);
  o.authMechanisms = "PLAIN LOGIN";
  SmtpServer server(o);
  SmtpSettings s = redirectedSettings(server, "localhost", 587);
  s.caFile = ca_.caCertFile;
  SendResult result = send(s);
  ASSERT_TRUE(result.ok()) << result.error() << "\n" << server.transcript();
  std::vector<std::string> events;
  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  for (const std::string& line : sessions[0].transcript) {
    // Keeping the handshake mark among the client's lines shows its place in the order: after
    // STARTTLS, but before the second EHLO and the login.
    if (line.starts_with("C: ") || line == "*: tls started") events.push_back(line);
  }
  ASSERT_GE(events.size(), 6u) << server.transcript();
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5),
            (std::vector<std::string>{"C: EHLO localhost", "C: STARTTLS", "*: tls started",
                                      "C: EHLO localhost", "C: AUTH PLAIN AHNob3AAc2VjcmV0"}));
  EXPECT_EQ(events[5], "C: MAIL FROM:<shop@mirel.example>");
  EXPECT_EQ(server.sessions()[0].authMechanism, "PLAIN");
  ASSERT_EQ(server.mails().size(), 1u);
  EXPECT_TRUE(server.mails()[0].tls);
}

TEST_F(SmtpClientTest, ImplicitTlsOnPort465StartsWithTheHandshake) {
  SmtpOptions o = tlsOptions(Tls::kImplicit);
  o.authMechanisms = "LOGIN";
  SmtpServer server(o);
  SmtpSettings s = redirectedSettings(server, "localhost", 465);
  s.caFile = ca_.caCertFile;
  SendResult result = send(s);
  ASSERT_TRUE(result.ok()) << result.error() << "\n" << server.transcript();
  auto transcript = server.sessions().at(0).transcript;
  ASSERT_FALSE(transcript.empty());
  EXPECT_EQ(transcript[0], "*: tls started");
  EXPECT_EQ(server.sessions()[0].authMechanism, "LOGIN");
  EXPECT_FALSE(saw(clientLines(server), "STARTTLS"));
  ASSERT_EQ(server.mails().size(), 1u);
  EXPECT_TRUE(server.mails()[0].tls);
}

// The configured port 465 makes the client begin a handshake that the plain fake cannot answer.
// The error names the configured host, not the address the socket went to.
TEST_F(SmtpClientTest, Port465AgainstAPlainServerFailsWithoutSpeakingSmtp) {
  SmtpServer server;
  SendResult result = send(redirectedSettings(server, "localhost", 465));
  EXPECT_NE(result.error().find("tls handshake with localhost"), std::string::npos) << result.error();
  // The plain server may read the TLS hello's bytes as a line of its own; what
  // matters is that no SMTP command was sent in the clear.
  for (const char* command : {"EHLO", "HELO", "MAIL", "RCPT", "DATA", "QUIT"}) {
    EXPECT_FALSE(saw(clientLines(server), command)) << command << "\n" << server.transcript();
  }
}

// Each case gets one thing wrong: the first trusts the test root but asks for a name the
// certificate lacks, the second has the right name but no trust in the root.
TEST_F(SmtpClientTest, CertificateMustMatchTheHostAndATrustedRoot) {
  struct Case {
    std::string host;
    bool trustTestCa;
  };
  const std::vector<Case> cases = {{"mail.example.org", true}, {"localhost", false}};
  for (const Case& c : cases) {
    SmtpServer server(tlsOptions(Tls::kStartTls));
    SmtpSettings s = redirectedSettings(server, c.host, 587);
    if (c.trustTestCa) s.caFile = ca_.caCertFile;
    SendResult result = send(s);
    EXPECT_NE(result.error().find("certificate not trusted"), std::string::npos)
        << c.host << ": " << result.error();
    EXPECT_TRUE(server.mails().empty());
    EXPECT_FALSE(saw(clientLines(server), "MAIL FROM")) << c.host;
  }
}

TEST_F(SmtpClientTest, CertificateForAnIpAddressIsChecked) {
  SmtpOptions o = tlsOptions(Tls::kImplicit);
  SmtpServer server(o);
  SmtpSettings s = redirectedSettings(server, "127.0.0.1", 465);
  s.caFile = ca_.caCertFile;
  EXPECT_TRUE(send(s).ok()) << server.transcript();
}

// The fake cuts the first connection at MAIL FROM. The client opens another, logs in again from
// the beginning and delivers the mail once.
TEST_F(SmtpClientTest, ADroppedConnectionBeforeMailFromIsReopenedOnce) {
  SmtpOptions o;
  o.authMechanisms = "PLAIN";
  o.dropsAtMailFrom = 1;
  SmtpServer server(o);
  SendResult result = send(plainSettings(server));
  ASSERT_TRUE(result.ok()) << result.error() << "\n" << server.transcript();
  auto sessions = server.sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].authMechanism, "PLAIN");
  EXPECT_EQ(server.mails().size(), 1u);
}

// Two sessions and no third show that the client reconnects once and then reports the loss with
// the envelope prefix.
TEST_F(SmtpClientTest, ASecondDropFailsTheMail) {
  SmtpOptions o;
  o.dropsAtMailFrom = 2;
  SmtpServer server(o);
  SendResult result = send(plainSettings(server));
  EXPECT_EQ(result.error(), std::string(kEnvelopeFailure) + "connection closed by server");
  EXPECT_EQ(server.sessions().size(), 2u);
  EXPECT_TRUE(server.mails().empty());
}

// A refusal leaves the connection usable, so the client can still say QUIT. The last case is
// refused after the whole text was sent, and even then no mail may count as accepted.
TEST_F(SmtpClientTest, RefusalsFromTheEnvelopeOnFailTheMailAndStillQuit) {
  struct Case {
    SmtpStep step;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {SmtpStep::kMailFrom, "550 5.7.1 sender refused"},
      {SmtpStep::kRcptTo, "550 5.1.1 no such user"},
      {SmtpStep::kData, "554 5.3.0 no data today"},
      {SmtpStep::kDataEnd, "554 5.6.0 message rejected"},
  };
  for (const Case& c : cases) {
    SmtpOptions o;
    o.refusals[c.step] = c.reply;
    SmtpServer server(o);
    SendResult result = send(plainSettings(server));
    EXPECT_EQ(result.error(), std::string(kEnvelopeFailure) + c.reply);
    EXPECT_TRUE(server.mails().empty()) << c.reply;
    std::vector<std::string> lines = clientLines(server);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "QUIT") << server.transcript();
  }
}

// With both hellos refused, the reply to HELO, 501, comes back and not the 500 given to EHLO. A
// refused STARTTLS must not lead to a mail in the clear, which the check for MAIL covers.
TEST_F(SmtpClientTest, RefusalsBeforeTheEnvelopeFailWithTheReplyAndNoQuit) {
  struct Case {
    SmtpOptions options;
    std::string error;
  };
  SmtpOptions badGreeting;
  badGreeting.greeting = "554 5.3.2 not accepting mail";
  SmtpOptions noHello;
  noHello.refusals[SmtpStep::kEhlo] = "500 no";
  noHello.refusals[SmtpStep::kHelo] = "501 5.5.4 go away";
  // Also creates the certificates, whose root the loop below uses for all the cases.
  SmtpOptions noTls = tlsOptions(Tls::kStartTls);
  noTls.refusals[SmtpStep::kStartTls] = "454 4.7.0 TLS not available";
  const std::vector<Case> cases = {{badGreeting, "554 5.3.2 not accepting mail"},
                                   {noHello, "501 5.5.4 go away"},
                                   {noTls, "454 4.7.0 TLS not available"}};
  for (const Case& c : cases) {
    SmtpServer server(c.options);
    SmtpSettings s = redirectedSettings(server, "localhost", 587);
    s.caFile = ca_.caCertFile;
    EXPECT_EQ(send(s).error(), c.error);
    EXPECT_FALSE(saw(clientLines(server), "QUIT")) << server.transcript();
    EXPECT_FALSE(saw(clientLines(server), "MAIL")) << server.transcript();
  }
}

// Addresses are looked at after the login but before MAIL FROM. In the second case the To address
// is fine and just the bcc is bad, so the recipients have to be parsed before the envelope starts.
// The error quotes the value with its own quotes escaped.
TEST_F(SmtpClientTest, AnUnparsableAddressConnectsAndQuitsWithoutMailFrom) {
  struct Case {
    std::string to;
    std::vector<std::string> bcc;
    std::string quotedValue;
  };
  const std::vector<Case> cases = {
      {"bareword", {}, "\"bareword\""},
      {"zoe@example.nl", {formatAddress("admin", "")}, "\"\\\"admin\\\" <>\""},
  };
  for (const Case& c : cases) {
    SmtpOptions o;
    o.authMechanisms = "PLAIN";
    SmtpServer server(o);
    Message m = orderMail();
    m.to = c.to;
    m.bcc = c.bcc;
    SendResult result = send(plainSettings(server), m);
    EXPECT_TRUE(result.error().starts_with(std::string(kEnvelopeFailure) + "invalid address " + c.quotedValue))
        << result.error();
    std::vector<std::string> lines = clientLines(server);
    EXPECT_EQ(server.sessions().at(0).authMechanism, "PLAIN");
    EXPECT_FALSE(saw(lines, "MAIL FROM")) << server.transcript();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "QUIT");
  }
}

TEST_F(SmtpClientTest, AClosedPortFailsTheConnect) {
  std::uint16_t port;
  {
    // The server is destroyed at the end of this block, which leaves a real port number where the
    // fake no longer listens.
    SmtpServer gone;
    port = gone.port();
  }
  SmtpSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  SendResult result = SmtpClient(s, clock_).send(orderMail());
  EXPECT_TRUE(result.error().starts_with("connect to 127.0.0.1:")) << result.error();
}

// A listening socket nobody accepts on: the connect succeeds, no greeting ever comes.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays zero, so the system picks a free port, and getsockname writes it back into
    // addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // The kernel completes connections in the backlog without an accept call. A failed socket call
    // is caught here too, as bind then fails on -1.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The connect succeeds, so the time runs out while waiting for the greeting and the error comes
// from the read.
TEST_F(SmtpClientTest, AServerThatNeverAnswersHitsTheConversationLimit) {
  SilentListener listener;
  SmtpSettings s;
  s.host = "127.0.0.1";
  s.port = listener.port();
  s.conversationTimeout = std::chrono::milliseconds(300);
  EXPECT_EQ(SmtpClient(s, clock_).send(orderMail()).error(), "read: timed out");
}

// The port is checked at its full width: 65536 + 25 would become 25 in 16 bits and -1 would become
// 65535, both valid ports. The error has to show the number as it was given.
TEST_F(SmtpClientTest, AnInvalidPortFailsBeforeConnecting) {
  for (std::int64_t port : {std::int64_t{0}, std::int64_t{65536 + 25}, std::int64_t{-1}}) {
    SmtpSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    EXPECT_EQ(SmtpClient(s, clock_).send(orderMail()).error(), "invalid mail port " + std::to_string(port));
  }
}

}  // namespace
}  // namespace mail
