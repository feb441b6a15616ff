#include "preorder/confirmation_mail.hpp"

#include <limits>
#include <optional>

#include "base/path.hpp"
#include "mail/address.hpp"
#include "mail/smtp_client.hpp"
#include "preorder/views.hpp"
#include "tmpl/set.hpp"

namespace preorder {
namespace {

// The rendered body, or nullopt with `error` set when the template cannot be parsed.
std::optional<std::string> renderMail(const db::PreOrder& preOrder, const std::string& rootDir,
                                      std::string& error) {
  std::shared_ptr<const tmpl::Set> mailTemplate;
  std::string path = base::joinPath(rootDir, kMailTemplate);
  try {
    mailTemplate = tmpl::Set::parseFile(path);
  } catch (const tmpl::ParseError& e) {
    error = e.what();
    return std::nullopt;
  }
  tmpl::Map data;
  data.emplace("preOrder", tmpl::borrow(preOrder));
  std::string body;
  try {
    mailTemplate->execute(mailTemplate->names().front(), tmpl::Value(std::move(data)), body);
  } catch (const tmpl::ExecError&) {
    // The mail goes out with what was written before the failure.
  }
  return body;
}

mail::SmtpSettings smtpSettings(const base::Config& config, const MailOptions& options) {
  mail::SmtpSettings settings;
  settings.host = config.MailServer;
  // A port outside the range cannot be connected to; -1 makes that the failure.
  settings.port = config.MailPort >= 0 && config.MailPort <= 65535 ? static_cast<int>(config.MailPort) : -1;
  settings.user = config.MailUser;
  settings.password = config.MailPass;
  settings.caFile = options.caFile;
  settings.connectAddress = options.connectAddress;
  settings.connectPort = options.connectPort;
  return settings;
}

}  // namespace

std::string sendMail(const db::PreOrder& preOrder, const std::string& messageIdPart,
                     const base::Config& config, const std::string& rootDir,
                     const base::Clock& clock, const MailOptions& options) {
  std::string error;
  std::optional<std::string> body = renderMail(preOrder, rootDir, error);
  if (!body) return error;
  mail::Message message;
  message.htmlBody = std::move(*body);
  message.messageIdPart = messageIdPart;
  message.from = config.FromAddr;
  message.to = preOrder.Email;
  message.bcc = {mail::formatAddress("admin", config.BCC)};
  message.subject = kMailSubject;
  return mail::SmtpClient(smtpSettings(config, options), clock).send(message).error;
}

}  // namespace preorder
