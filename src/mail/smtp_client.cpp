#include "mail/smtp_client.hpp"

#include "mail/dot_stuffing.hpp"
#include "mail/envelope.hpp"
#include "mail/smtp_session.hpp"

#include <fmt/format.h>

namespace mail {
namespace {

constexpr std::string_view kEnvelopeFailure = "mail number 1 could not be sent: ";

std::string failure(const IoStatus& status, const SmtpReply& reply) {
  return status.ok() ? reply.text() : status.error;
}

std::string mailFromLine(const SmtpSession& session, const std::string& sender) {
  std::string line = fmt::format("MAIL FROM:<{}>", sender);
  if (session.offers("8BITMIME")) line += " BODY=8BITMIME";
  if (session.offers("SMTPUTF8")) line += " SMTPUTF8";
  return line;
}

// MAIL FROM; a server that closed an idle connection gets one fresh connection.
std::string sendMailFrom(SmtpSession& session, const std::string& sender) {
  SmtpReply reply;
  IoStatus status = session.command(mailFromLine(session, sender), reply);
  if (status.closedByPeer()) {
    session.close();
    if (std::string error = session.open(); !error.empty()) return error;
    status = session.command(mailFromLine(session, sender), reply);
  }
  if (status.ok() && reply.is("25")) return "";
  return failure(status, reply);
}

std::string sendEnvelopeAndData(SmtpSession& session, const Envelope& envelope,
                                const std::string& data) {
  if (std::string error = sendMailFrom(session, envelope.sender); !error.empty()) return error;
  SmtpReply reply;
  for (const std::string& recipient : envelope.recipients) {
    IoStatus status = session.command(fmt::format("RCPT TO:<{}>", recipient), reply);
    if (!status.ok() || !reply.is("25")) return failure(status, reply);
  }
  IoStatus status = session.command("DATA", reply);
  if (!status.ok() || reply.code != 354) return failure(status, reply);
  status = session.write(data);
  if (status.ok()) status = session.readReply(reply);
  if (!status.ok() || reply.code != 250) return failure(status, reply);
  return "";
}

}  // namespace

SmtpClient::SmtpClient(SmtpSettings settings, const base::Clock& clock)
    : settings_(std::move(settings)), clock_(clock) {}

SendResult SmtpClient::send(const Message& message) const {
  std::string data = dotStuff(compose(message, clock_.now()));
  SmtpSession session(settings_, std::chrono::steady_clock::now() + settings_.conversationTimeout);
  if (std::string error = session.open(); !error.empty()) return {error};
  // Addresses are parsed only once the session is open: an unusable address is a
  // failure of this mail, reported (with a QUIT) after the server was reached.
  EnvelopeResult envelope = envelopeOf(message);
  std::string error = envelope.ok() ? sendEnvelopeAndData(session, envelope.value, data)
                                    : envelope.error;
  session.quit();
  if (!error.empty()) return {std::string(kEnvelopeFailure) + error};
  return {};
}

}  // namespace mail
