#pragma once
// Submits one message per call over SMTP: implicit TLS on port 465, otherwise
// STARTTLS when offered; CRAM-MD5, LOGIN or PLAIN authentication; QUIT at the end.
#include <string>

#include "base/result.hpp"
#include "base/time_format.hpp"
#include "mail/internal/message.hpp"
#include "mail/smtp_settings.hpp"

namespace mail {

// The server accepted the message, or why it did not, in words.
using SendResult = base::Status<std::string>;

// Safe for concurrent use: each send() opens, uses and closes its own connection.
// `clock` (the Date header) must outlive the client.
class SmtpClient {
 public:
  explicit SmtpClient(SmtpSettings settings, const base::Clock& clock = base::systemClock());

  // Composes `message` and submits it: sender = address of From, recipients = To then
  // Bcc, each address once. Connection, TLS and authentication failures come back as
  // their own error text; from the envelope on (an address that does not parse, a
  // refused MAIL FROM, RCPT TO or DATA, a lost connection) as "mail number 1 could not
  // be sent: " and the cause, after a QUIT. A server that drops the connection before
  // answering MAIL FROM gets one new connection.
  SendResult send(const Message& message) const;

  const SmtpSettings& settings() const { return settings_; }

 private:
  SmtpSettings settings_;
  const base::Clock& clock_;
};

}  // namespace mail
