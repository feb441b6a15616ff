#include "preorder/confirmation_mail.hpp"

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

}  // namespace

std::string sendMail(const db::PreOrder& preOrder, const std::string& messageIdPart,
                     const ConfirmationMailOptions& options, const std::string& rootDir,
                     const base::Clock& clock) {
  std::string error;
  std::optional<std::string> body = renderMail(preOrder, rootDir, error);
  if (!body) return error;
  mail::Message message;
  message.htmlBody = std::move(*body);
  message.messageIdPart = messageIdPart;
  message.from = options.from;
  message.to = preOrder.Email;
  message.bcc = {mail::formatAddress("admin", options.bcc)};
  message.subject = kMailSubject;
  return mail::SmtpClient(options.smtp, clock).send(message).error;
}

}  // namespace preorder
