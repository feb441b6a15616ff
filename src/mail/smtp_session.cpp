/*
 * Brings an SMTP conversation to the point where mail can be sent, and carries its commands and
 * replies. `open` runs connect, TLS, greeting, EHLO and authentication in that order and stops at
 * the first failing step. The extension list that `hello` stores decides, through `offers`,
 * whether STARTTLS and AUTH are tried. Commands pass through `command`, which writes one line and
 * lets `readReply` gather the whole answer; a broken connection is reported ahead of what a reply
 * says.
 */
#include "mail/internal/smtp_session.hpp"

#include "base/ascii.hpp"
#include "mail/smtp_auth.hpp"

#include <fmt/format.h>

#include <tuple>

namespace mail {
namespace {

// Implicit TLS (RFC 8314): the submission port where TLS starts before the greeting.
constexpr int kImplicitTlsPort = 465;
constexpr int kMaxPort = 65535;
// A reply longer than this is no SMTP server talking.
constexpr std::size_t kMaxReplyLines = 1000;
// LOGIN asks for the user name and the password; a third question is not LOGIN.
constexpr int kLoginChallenges = 2;

// Names that mean the local loopback host: a password may go there unencrypted.
constexpr std::string_view kLoopbackNames[] = {"localhost", "127.0.0.1", "::1"};

// The step failed: for the connection's reason, or the server's reply says why.
base::Failure<std::string> replyError(const IoStatus& status, const SmtpReply& reply) {
  // The status goes first: after a connection error the reply may be empty or incomplete.
  if (!status) return base::fail(status.error().text);
  return base::fail(reply.text());
}

StepStatus stepOf(const IoStatus& status) {
  if (!status) return base::fail(status.error().text);
  return {};
}

}  // namespace

SmtpSession::SmtpSession(const SmtpSettings& settings, Deadline conversationDeadline)
    : settings_(settings), deadline_(conversationDeadline) {}

StepStatus SmtpSession::open() {
  // Must precede the cast to 16 bits below, which would turn 65561 into port 25.
  if (settings_.port < 1 || settings_.port > kMaxPort) {
    return base::fail(fmt::format("invalid mail port {}", settings_.port));
  }
  connection_ = std::make_unique<SmtpConnection>(deadline_);
  // A list from an earlier `open` must not decide the steps on this new connection.
  extensions_.clear();
  bool redirected = !settings_.connectAddress.empty();
  const std::string& host = redirected ? settings_.connectAddress : settings_.host;
  const auto port = redirected && settings_.connectPort != 0 ? settings_.connectPort : settings_.port;
  StepStatus step = stepOf(
      connection_->connect(host, static_cast<std::uint16_t>(port), settings_.connectTimeout));
  if (step && settings_.port == kImplicitTlsPort) {
    step = stepOf(connection_->startTls(settings_.host, settings_.caFile));
  }
  // `step` keeps the first failure, and each later step is skipped once it is set.
  if (step) step = greet();
  if (step) step = hello();
  if (step && !connection_->isTls() && offers("STARTTLS")) step = startTls();
  if (step) step = authenticate();
  if (!step) close();
  return step;
}

StepStatus SmtpSession::greet() {
  SmtpReply reply;
  IoStatus status = readReply(reply);
  if (status && reply.code == 220) return {};
  return replyError(status, reply);
}

// HELO is tried only when the server answered EHLO with something other than 25x, not when the
// connection failed. After HELO the extension list is empty, so neither STARTTLS nor AUTH follows.
StepStatus SmtpSession::hello() {
  SmtpReply reply;
  IoStatus status = command(fmt::format("EHLO {}", kClientName), reply);
  if (status && reply.is("25")) {
    extensions_ = parseExtensions(reply);
    return {};
  }
  if (!status) return stepOf(status);
  extensions_.clear();
  status = command(fmt::format("HELO {}", kClientName), reply);
  if (status && reply.is("25")) return {};
  return replyError(status, reply);
}

// Greets again after the handshake, because what the server offered before TLS no longer counts;
// many servers offer AUTH only once the connection is encrypted.
StepStatus SmtpSession::startTls() {
  SmtpReply reply;
  IoStatus status = command("STARTTLS", reply);
  if (!status || reply.code != 220) return replyError(status, reply);
  if (StepStatus tls = stepOf(connection_->startTls(settings_.host, settings_.caFile)); !tls) {
    return tls;
  }
  return hello();
}

bool SmtpSession::serverIsLoopbackHost() const {
  for (std::string_view name : kLoopbackNames) {
    if (settings_.host == name) return true;
  }
  return false;
}

// Without a user name, or when the server offers no AUTH, this succeeds and the conversation goes
// on unauthenticated.
StepStatus SmtpSession::authenticate() {
  if (settings_.user.empty() || !offers("AUTH")) return {};
  AuthMechanism mechanism = chooseAuthMechanism(extensions_.at("AUTH"));
  // Checked before any AUTH command is written, so a refusal here has sent no credentials.
  if (sendsPassword(mechanism) && !connection_->isTls() && !serverIsLoopbackHost()) {
    return base::fail(std::string("unencrypted connection"));
  }
  if (mechanism == AuthMechanism::kCramMd5) return authCramMd5();
  if (mechanism == AuthMechanism::kLogin) return authLogin();
  SmtpReply reply;
  // The credentials travel with the command itself, which saves waiting for a 334 first.
  IoStatus status = command(
      "AUTH PLAIN " + base64Encode(plainResponse(settings_.user, settings_.password)), reply);
  return finishAuth(status, reply);
}

// The server leads: each 334 carries a base64 prompt, and the decoded prompt, not the round, picks
// the answer. Rounds 0 and 1 may be answered; a third 334 finds no answer and cancels the
// exchange.
StepStatus SmtpSession::authLogin() {
  SmtpReply reply;
  IoStatus status = command("AUTH LOGIN", reply);
  for (int round = 0; status && reply.code == 334; ++round) {
    std::string text = reply.lines.empty() ? "" : reply.lines.front();
    // A prompt that is not base64 gives nullopt, which equals neither expected text; the raw text
    // is then quoted in the failure.
    std::optional<std::string> challenge = base64Decode(text);
    const std::string* answer = nullptr;
    if (round < kLoginChallenges && challenge == "Username:") answer = &settings_.user;
    if (round < kLoginChallenges && challenge == "Password:") answer = &settings_.password;
    if (answer == nullptr) {
      // Cancel the exchange (RFC 4954) rather than guess what the server wants; the
      // refusal to answer is the failure, whatever the cancel brings.
      std::ignore = command("*", reply);
      return base::fail("the server asked " + base::quotedText(challenge.value_or(text)) +
                        " during LOGIN, neither for the user nor the password");
    }
    status = command(base64Encode(*answer), reply);
  }
  return finishAuth(status, reply);
}

// The reply to the challenge is a digest keyed with the password, so the password itself is not
// sent. Any first answer but 334 goes straight to `finishAuth` as the failure.
StepStatus SmtpSession::authCramMd5() {
  SmtpReply reply;
  IoStatus status = command("AUTH CRAM-MD5", reply);
  if (status && reply.code == 334) {
    std::optional<std::string> challenge =
        base64Decode(reply.lines.empty() ? "" : reply.lines.front());
    if (!challenge) {
      // "*" ends the exchange on the server's side too; its answer is read but does not change the
      // result.
      std::ignore = command("*", reply);
      return base::fail(std::string("malformed CRAM-MD5 challenge"));
    }
    status = command(
        base64Encode(cramMd5Response(settings_.user, settings_.password, *challenge)), reply);
  }
  return finishAuth(status, reply);
}

// Only 235 means success; a 334 still open at this point is a failure as well.
StepStatus SmtpSession::finishAuth(IoStatus status, const SmtpReply& reply) {
  if (status && reply.code == 235) return {};
  return replyError(status, reply);
}

// `line` comes without its line end. When the write fails, `reply` keeps its old content, so
// callers must look at the status first.
IoStatus SmtpSession::command(std::string_view line, SmtpReply& reply) {
  IoStatus status = write(std::string(line) + "\r\n");
  if (!status) return status;
  return readReply(reply);
}

IoStatus SmtpSession::write(std::string_view bytes) {
  if (!connection_) return ioFailure("not connected");
  return connection_->write(bytes);
}

// Collects lines until one without "-" after the code: "250-SIZE 1000" and "250 OK" become code
// 250 with two texts.
IoStatus SmtpSession::readReply(SmtpReply& reply) {
  reply = SmtpReply{};
  if (!connection_) return ioFailure("not connected");
  std::string line;
  for (std::size_t n = 0; n < kMaxReplyLines; ++n) {
    IoStatus status = connection_->readLine(line);
    if (closedByPeer(status)) {
      // The kind stays `kClosed`, so a caller can still tell a dropped connection from other
      // failures.
      return base::fail(IoError{IoError::Kind::kClosed, "connection closed by server"});
    }
    if (!status) return status;
    std::optional<ReplyLine> parsed = parseReplyLine(line);
    // All lines of a reply must repeat the first one's code; `n > 0` exempts the first, as there
    // is nothing to compare yet.
    if (!parsed || (n > 0 && parsed->code != reply.code)) {
      return ioFailure("malformed server reply " + base::quotedText(line));
    }
    reply.code = parsed->code;
    reply.lines.push_back(std::move(parsed->text));
    if (!parsed->more) return {};
  }
  return ioFailure("server reply too long");
}

// Exact match: the keywords are stored in upper case, so ask in upper case.
bool SmtpSession::offers(const std::string& keyword) const {
  return extensions_.find(keyword) != extensions_.end();
}

void SmtpSession::quit() {
  SmtpReply ignored;
  // The mail's fate is settled before QUIT: its answer changes nothing.
  std::ignore = command("QUIT", ignored);
  close();
}

// Does nothing before the first `open`. The connection object itself stays until the next `open`
// replaces it.
void SmtpSession::close() {
  if (connection_) connection_->close();
}

}  // namespace mail
