#include "preorder/confirmation_mail.hpp"

#include <tuple>

#include "base/path.hpp"
#include "mail/address.hpp"
#include "mail/smtp_client.hpp"
#include "preorder/views.hpp"
#include "tmpl/set.hpp"

namespace preorder {
namespace {

// The rendered body, or why the template cannot be parsed.
base::Result<std::string, std::string> renderMail(const db::PreOrder& preOrder,
                                                  const std::string& rootDir) {
  std::shared_ptr<const tmpl::Set> mailTemplate;
  std::string path = base::joinPath(rootDir, kMailTemplate);
  try {
    mailTemplate = tmpl::Set::parseFile(path);
  } catch (const tmpl::ParseError& e) {
    return base::fail(std::string(e.what()));
  }
  tmpl::Map data;
  data.emplace("preOrder", tmpl::borrow(preOrder));
  std::string body;
  // The mail goes out with what was written before a failure.
  std::ignore = mailTemplate->execute(mailTemplate->names().front(), tmpl::Value(std::move(data)), body);
  return body;
}

}  // namespace

mail::SendResult sendMail(const db::PreOrder& preOrder, const std::string& messageIdPart,
                          const ConfirmationMailOptions& options, const std::string& rootDir,
                          const base::Clock& clock) {
  base::Result<std::string, std::string> body = renderMail(preOrder, rootDir);
  if (!body) return base::fail(body.error());
  mail::Message message;
  message.htmlBody = std::move(body).value();
  message.messageIdPart = messageIdPart;
  message.from = options.from;
  message.to = preOrder.Email;
  message.bcc = {mail::formatAddress("admin", options.bcc)};
  message.subject = kMailSubject;
  return mail::SmtpClient(options.smtp, clock).send(message);
}

}  // namespace preorder
