#include "mail/smtp_session.hpp"

#include "mail/quoted_text.hpp"
#include "mail/smtp_auth.hpp"

#include <fmt/format.h>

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

std::string replyError(const IoStatus& status, const SmtpReply& reply) {
  if (!status.ok()) return status.error;
  return reply.text();
}

}  // namespace

SmtpSession::SmtpSession(const SmtpSettings& settings, Deadline conversationDeadline)
    : settings_(settings), deadline_(conversationDeadline) {}

std::string SmtpSession::open() {
  if (settings_.port < 1 || settings_.port > kMaxPort) {
    return fmt::format("invalid mail port {}", settings_.port);
  }
  connection_ = std::make_unique<SmtpConnection>(deadline_);
  extensions_.clear();
  bool redirected = !settings_.connectAddress.empty();
  const std::string& host = redirected ? settings_.connectAddress : settings_.host;
  int port = redirected && settings_.connectPort != 0 ? settings_.connectPort : settings_.port;
  IoStatus status =
      connection_->connect(host, static_cast<std::uint16_t>(port), settings_.connectTimeout);
  std::string error = status.ok() ? "" : status.error;
  if (error.empty() && settings_.port == kImplicitTlsPort) {
    IoStatus tls = connection_->startTls(settings_.host, settings_.caFile);
    if (!tls.ok()) error = tls.error;
  }
  if (error.empty()) error = greet();
  if (error.empty()) error = hello();
  if (error.empty() && !connection_->isTls() && offers("STARTTLS")) error = startTls();
  if (error.empty()) error = authenticate();
  if (!error.empty()) close();
  return error;
}

std::string SmtpSession::greet() {
  SmtpReply reply;
  IoStatus status = readReply(reply);
  if (status.ok() && reply.code == 220) return "";
  return replyError(status, reply);
}

std::string SmtpSession::hello() {
  SmtpReply reply;
  IoStatus status = command(fmt::format("EHLO {}", kClientName), reply);
  if (status.ok() && reply.is("25")) {
    extensions_ = parseExtensions(reply);
    return "";
  }
  if (!status.ok()) return status.error;
  extensions_.clear();
  status = command(fmt::format("HELO {}", kClientName), reply);
  if (status.ok() && reply.is("25")) return "";
  return replyError(status, reply);
}

std::string SmtpSession::startTls() {
  SmtpReply reply;
  IoStatus status = command("STARTTLS", reply);
  if (!status.ok() || reply.code != 220) return replyError(status, reply);
  IoStatus tls = connection_->startTls(settings_.host, settings_.caFile);
  if (!tls.ok()) return tls.error;
  return hello();
}

bool SmtpSession::serverIsLoopbackHost() const {
  for (std::string_view name : kLoopbackNames) {
    if (settings_.host == name) return true;
  }
  return false;
}

std::string SmtpSession::authenticate() {
  if (settings_.user.empty() || !offers("AUTH")) return "";
  AuthMechanism mechanism = chooseAuthMechanism(extensions_.at("AUTH"));
  if (sendsPassword(mechanism) && !connection_->isTls() && !serverIsLoopbackHost()) {
    return "unencrypted connection";
  }
  if (mechanism == AuthMechanism::kCramMd5) return authCramMd5();
  if (mechanism == AuthMechanism::kLogin) return authLogin();
  SmtpReply reply;
  IoStatus status = command(
      "AUTH PLAIN " + base64Encode(plainResponse(settings_.user, settings_.password)), reply);
  return finishAuth(status, reply);
}

std::string SmtpSession::authLogin() {
  SmtpReply reply;
  IoStatus status = command("AUTH LOGIN", reply);
  for (int round = 0; status.ok() && reply.code == 334; ++round) {
    std::string text = reply.lines.empty() ? "" : reply.lines.front();
    std::optional<std::string> challenge = base64Decode(text);
    const std::string* answer = nullptr;
    if (round < kLoginChallenges && challenge == "Username:") answer = &settings_.user;
    if (round < kLoginChallenges && challenge == "Password:") answer = &settings_.password;
    if (answer == nullptr) {
      // Cancel the exchange (RFC 4954) rather than guess what the server wants.
      command("*", reply);
      return "the server asked " + quotedText(challenge.value_or(text)) + " during LOGIN, neither for the user nor the password";
    }
    status = command(base64Encode(*answer), reply);
  }
  return finishAuth(status, reply);
}

std::string SmtpSession::authCramMd5() {
  SmtpReply reply;
  IoStatus status = command("AUTH CRAM-MD5", reply);
  if (status.ok() && reply.code == 334) {
    std::optional<std::string> challenge =
        base64Decode(reply.lines.empty() ? "" : reply.lines.front());
    if (!challenge) {
      command("*", reply);
      return "malformed CRAM-MD5 challenge";
    }
    status = command(
        base64Encode(cramMd5Response(settings_.user, settings_.password, *challenge)), reply);
  }
  return finishAuth(status, reply);
}

std::string SmtpSession::finishAuth(IoStatus status, const SmtpReply& reply) {
  if (status.ok() && reply.code == 235) return "";
  return replyError(status, reply);
}

IoStatus SmtpSession::command(std::string_view line, SmtpReply& reply) {
  IoStatus status = write(std::string(line) + "\r\n");
  if (!status.ok()) return status;
  return readReply(reply);
}

IoStatus SmtpSession::write(std::string_view bytes) {
  if (!connection_) return {IoStatus::Kind::kFailed, "not connected"};
  return connection_->write(bytes);
}

IoStatus SmtpSession::readReply(SmtpReply& reply) {
  reply = SmtpReply{};
  if (!connection_) return {IoStatus::Kind::kFailed, "not connected"};
  std::string line;
  for (std::size_t n = 0; n < kMaxReplyLines; ++n) {
    IoStatus status = connection_->readLine(line);
    if (status.closedByPeer()) return {status.kind, "connection closed by server"};
    if (!status.ok()) return status;
    std::optional<ReplyLine> parsed = parseReplyLine(line);
    if (!parsed || (n > 0 && parsed->code != reply.code)) {
      return {IoStatus::Kind::kFailed, "malformed server reply " + quotedText(line)};
    }
    reply.code = parsed->code;
    reply.lines.push_back(std::move(parsed->text));
    if (!parsed->more) return {};
  }
  return {IoStatus::Kind::kFailed, "server reply too long"};
}

bool SmtpSession::offers(const std::string& keyword) const {
  return extensions_.find(keyword) != extensions_.end();
}

void SmtpSession::quit() {
  SmtpReply ignored;
  command("QUIT", ignored);
  close();
}

void SmtpSession::close() {
  if (connection_) connection_->close();
}

}  // namespace mail
