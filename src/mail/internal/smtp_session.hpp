#pragma once
// The opening of an SMTP conversation (connect, TLS, greeting, EHLO, STARTTLS, AUTH)
// and the command/reply exchange after it. Used by SmtpClient.
#include "base/result.hpp"
#include "mail/internal/smtp_connection.hpp"
#include "mail/smtp_reply.hpp"
#include "mail/smtp_settings.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace mail {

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
