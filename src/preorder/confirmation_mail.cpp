#include "preorder/confirmation_mail.hpp"

#include <limits>

#include "base/path.hpp"
#include "mail/address.hpp"
#include "mail/smtp_client.hpp"
#include "preorder/views.hpp"
#include "tmpl/set.hpp"
#include "web/abandon.hpp"

namespace preorder {
namespace {

std::string renderMail(const db::PreOrder& preOrder, const std::string& rootDir) {
  std::shared_ptr<const tmpl::Set> mailTemplate;
  std::string path = base::joinPath(rootDir, kMailTemplate);
  try {
    mailTemplate = tmpl::Set::parseFile(path);
  } catch (const tmpl::ParseError& e) {
    throw web::AbandonRequest(e.what());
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

void sendMail(const db::PreOrder& preOrder, const base::Config& config, const std::string& rootDir,
              const base::Clock& clock, const MailOptions& options) {
  mail::Message message;
  message.htmlBody = renderMail(preOrder, rootDir);
  message.from = config.FromAddr;
  message.to = preOrder.Email;
  message.bcc = {mail::formatAddress("admin", config.BCC)};
  message.subject = kMailSubject;
  mail::SendResult sent = mail::SmtpClient(smtpSettings(config, options), clock).send(message);
  if (!sent.ok()) throw web::AbandonRequest(sent.error);
}

}  // namespace preorder
