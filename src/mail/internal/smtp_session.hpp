#pragma once
// An SMTP conversation for SmtpClient: the connection it runs on (plain or TLS,
// blocking line I/O with deadlines), its opening (connect, TLS, greeting, EHLO,
// STARTTLS, AUTH) and the command/reply exchange after it.
#include "base/result.hpp"
#include "mail/smtp_reply.hpp"
#include "mail/smtp_settings.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace mail {

// One TCP connection to an SMTP server, plain or TLS, as blocking line I/O with
// deadlines; Asio stays inside the .cpp file. A deadline is the point in time a
// step or the whole conversation must end by.
using Deadline = std::chrono::steady_clock::time_point;

// Why a step on the connection failed.
struct IoError {
  // kClosed: the peer ended the stream or reset the connection.
  enum class Kind { kClosed, kFailed, kTimedOut };
  Kind kind = Kind::kFailed;
  std::string text;
};

// Outcome of one step on the connection.
using IoStatus = base::Status<IoError>;

inline base::Failure<IoError> ioFailure(std::string text) {
  return base::fail(IoError{IoError::Kind::kFailed, std::move(text)});
}
inline bool closedByPeer(const IoStatus& status) {
  return !status && status.error().kind == IoError::Kind::kClosed;
}

// Not thread-safe: one conversation uses it from one thread. After a time-out the
// connection is dead and every further step fails at once.
class SmtpConnection {
 public:
  // `conversationDeadline` bounds every step, on top of each step's own limit.
  explicit SmtpConnection(Deadline conversationDeadline);
  ~SmtpConnection();
  SmtpConnection(const SmtpConnection&) = delete;
  SmtpConnection& operator=(const SmtpConnection&) = delete;

  // Resolves `host` and connects to the first address that answers, within `limit`.
  IoStatus connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit);

  // Runs the client TLS handshake on the open connection, checking the server's
  // certificate for `serverName` (a DNS name or an IP address) against `caFile`, or the
  // system's trusted roots when `caFile` is empty. Fails when bytes the server sent
  // before the handshake are still unread (they could not be trusted afterwards).
  IoStatus startTls(const std::string& serverName, const std::string& caFile);
  bool isTls() const;

  IoStatus write(std::string_view bytes);
  // Reads one line, CR LF removed, into `line`. Lines over 64 KiB fail.
  IoStatus readLine(std::string& line);

  // Closes the socket; safe to call more than once.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The client's own name in EHLO and HELO.
constexpr std::string_view kClientName = "localhost";

// A step of the conversation: done, or why not, in words.
using StepStatus = base::Status<std::string>;

// Not thread-safe; one per conversation. `settings` must outlive the session.
class SmtpSession {
 public:
  SmtpSession(const SmtpSettings& settings, Deadline conversationDeadline);

  // Opens a new connection and runs it up to an authenticated, greeted state.
  // On failure the connection is closed.
  StepStatus open();

  // Sends `line` and CR LF, then reads the reply.
  IoStatus command(std::string_view line, SmtpReply& reply);
  IoStatus readReply(SmtpReply& reply);
  IoStatus write(std::string_view bytes);

  // True when the last EHLO reply offered `keyword` (upper case).
  bool offers(const std::string& keyword) const;

  // Sends QUIT, reads and ignores the reply, closes. Never fails.
  void quit();
  void close();

 private:
  StepStatus greet();
  StepStatus hello();
  StepStatus startTls();
  StepStatus authenticate();
  StepStatus authLogin();
  StepStatus authCramMd5();
  StepStatus finishAuth(IoStatus status, const SmtpReply& reply);
  bool serverIsLoopbackHost() const;

  const SmtpSettings& settings_;
  Deadline deadline_;
  std::unique_ptr<SmtpConnection> connection_;
  std::map<std::string, std::string> extensions_;
};

}  // namespace mail
