#include "preorder/confirmation_mail.hpp"

#include "base/path.hpp"
#include "mail/address.hpp"
#include "mail/plain_text.hpp"
#include "mail/smtp_client.hpp"
#include "preorder/page_data.hpp"
#include "preorder/views.hpp"
#include "tmpl/set.hpp"

namespace preorder {
namespace {

// The rendered body, or why the template cannot be parsed.
base::Result<std::string, std::string> renderMail(const db::PreOrder& preOrder,
                                                  const tmpl::Value& receipt,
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
  data.emplace("receipt", receipt);
  std::string body;
  try {
    mailTemplate->execute(mailTemplate->names().front(), tmpl::Value(std::move(data)), body);
  } catch (const tmpl::ExecError&) {
    // The mail goes out with what was written before the failure.
  }
  return body;
}

}  // namespace

mail::SendResult sendMail(const db::PreOrder& preOrder, const db::MolliePayment& paid,
                          const std::string& messageIdPart,
                          const ConfirmationMailOptions& options, const std::string& rootDir,
                          const base::Clock& clock) {
  const tmpl::Value receipt = receiptData(preOrder, paid, options.contactEmail);
  base::Result<std::string, std::string> body = renderMail(preOrder, receipt, rootDir);
  if (!body) return base::fail(body.error());
  mail::Message message;
  message.htmlBody = std::move(body).value();
  message.textBody = mail::plainTextOf(message.htmlBody);
  message.messageIdPart = messageIdPart;
  message.from = options.from;
  message.to = preOrder.Email;
  message.bcc = {mail::formatAddress("admin", options.bcc)};
  message.subject = kMailSubject;
  return mail::SmtpClient(options.smtp, clock).send(message);
}

}  // namespace preorder
