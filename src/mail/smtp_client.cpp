#include "mail/smtp_client.hpp"

#include "mail/internal/envelope.hpp"
#include "mail/internal/smtp_session.hpp"

#include <fmt/format.h>

namespace mail {
namespace {

constexpr std::string_view kEnvelopeFailure = "mail number 1 could not be sent: ";

// The step failed: for the connection's reason, or the server's reply says why.
base::Failure<std::string> failure(const IoStatus& status, const SmtpReply& reply) {
  return base::fail(status ? reply.text() : status.error().text);
}

std::string mailFromLine(const SmtpSession& session, const std::string& sender) {
  std::string line = fmt::format("MAIL FROM:<{}>", sender);
  if (session.offers("8BITMIME")) line += " BODY=8BITMIME";
  if (session.offers("SMTPUTF8")) line += " SMTPUTF8";
  return line;
}

// MAIL FROM; a server that closed an idle connection gets one fresh connection.
StepStatus sendMailFrom(SmtpSession& session, const std::string& sender) {
  SmtpReply reply;
  IoStatus status = session.command(mailFromLine(session, sender), reply);
  if (closedByPeer(status)) {
    session.close();
    if (StepStatus reopened = session.open(); !reopened) return reopened;
    status = session.command(mailFromLine(session, sender), reply);
  }
  if (status && reply.is("25")) return {};
  return failure(status, reply);
}

StepStatus sendEnvelopeAndData(SmtpSession& session, const Envelope& envelope,
                               const std::string& data) {
  if (StepStatus from = sendMailFrom(session, envelope.sender); !from) return from;
  SmtpReply reply;
  for (const std::string& recipient : envelope.recipients) {
    IoStatus status = session.command(fmt::format("RCPT TO:<{}>", recipient), reply);
    if (!status || !reply.is("25")) return failure(status, reply);
  }
  IoStatus status = session.command("DATA", reply);
  if (!status || reply.code != 354) return failure(status, reply);
  status = session.write(data);
  if (status) status = session.readReply(reply);
  if (!status || reply.code != 250) return failure(status, reply);
  return {};
}

}  // namespace

SmtpClient::SmtpClient(SmtpSettings settings, const base::Clock& clock)
    : settings_(std::move(settings)), clock_(clock) {}

SendResult SmtpClient::send(const Message& message) const {
  std::string data = dotStuff(compose(message, clock_.now()));
  SmtpSession session(settings_, std::chrono::steady_clock::now() + settings_.conversationTimeout);
  if (StepStatus opened = session.open(); !opened) return opened;
  // Addresses are parsed only once the session is open: an unusable address is a
  // failure of this mail, reported (with a QUIT) after the server was reached.
  EnvelopeResult envelope = envelopeOf(message);
  StepStatus sent = envelope ? sendEnvelopeAndData(session, envelope.value(), data)
                             : StepStatus(base::fail(envelope.error()));
  session.quit();
  if (!sent) return base::fail(std::string(kEnvelopeFailure) + sent.error());
  return {};
}

}  // namespace mail
