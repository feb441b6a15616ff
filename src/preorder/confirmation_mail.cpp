/*
 * Renders a mail template for an order's buyer and submits the result over SMTP. sendMail, for a
 * payment, and sendShippedMail, for a shipment, each fill a map with the names offered to their
 * template and pass it to sendToBuyer, which calls renderMail and builds the message. A template
 * that cannot be parsed is reported through the same result as a failed submission.
 */
#include "preorder/confirmation_mail.hpp"

#include <tuple>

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
base::Result<std::string, std::string> renderMail(const char* templatePath, tmpl::Map data,
                                                  const std::string& rootDir) {
  std::shared_ptr<const tmpl::Set> mailTemplate;
  std::string path = base::joinPath(rootDir, templatePath);
  try {
    // Only a ParseError becomes a returned error; any other exception passes through to the
    // caller.
    mailTemplate = tmpl::Set::parseFile(path);
  } catch (const tmpl::ParseError& e) {
    return base::fail(std::string(e.what()));
  }
  std::string body;
  // The mail goes out with what was written before a failure.
  std::ignore = mailTemplate->execute(mailTemplate->names().front(), tmpl::Value(std::move(data)), body);
  return body;
}

// Renders `templatePath` with `data` and submits it to the buyer of `preOrder`,
// the HTML with its plain text beside it.
mail::SendResult sendToBuyer(const char* templatePath, const char* subject, tmpl::Map data,
                             const orders::PreOrder& preOrder, const std::string& messageIdPart,
                             const ConfirmationMailOptions& options, const std::string& rootDir,
                             const base::Clock& clock) {
  base::Result<std::string, std::string> body = renderMail(templatePath, std::move(data), rootDir);
  // Without a body nothing is submitted, and the parse error becomes the send result.
  if (!body) return base::fail(body.error());
  mail::Message message;
  message.htmlBody = std::move(body).value();
  // Made from message.htmlBody because `body` has already been moved from.
  message.textBody = mail::plainTextOf(message.htmlBody);
  message.messageIdPart = messageIdPart;
  message.from = options.from;
  message.to = preOrder.Email;
  // Applies to both kinds of mail, as the recipients are set here for the two of them.
  message.bcc = {mail::formatAddress("admin", options.bcc)};
  message.subject = subject;
  return mail::SmtpClient(options.smtp, clock).send(message);
}

}  // namespace

mail::SendResult sendMail(const orders::PreOrder& preOrder, const orders::MolliePayment& paid,
                          const std::string& messageIdPart,
                          const ConfirmationMailOptions& options, const std::string& rootDir,
                          const base::Clock& clock) {
  tmpl::Map data;
  data.emplace("preOrder", tmpl::borrow(preOrder));
  // The receipt is built from the order and the one payment passed in, with the contact address
  // taken from the options.
  data.emplace("receipt", receiptData(preOrder, paid, options.contactEmail));
  return sendToBuyer(kMailTemplate, kMailSubject, std::move(data), preOrder, messageIdPart, options, rootDir,
                     clock);
}

mail::SendResult sendShippedMail(const orders::PreOrder& preOrder, const orders::Shipment& shipment,
                                 const std::string& messageIdPart, const ConfirmationMailOptions& options,
                                 const std::string& rootDir, const base::Clock& clock) {
  tmpl::Map data;
  data.emplace("preOrder", tmpl::borrow(preOrder));
  data.emplace("trackCode", shipment.TrackCode);
  // The shipping time offered to the template is the shipment record's CreatedAt, in the same text
  // form the statement log uses for date-times.
  data.emplace("shippedAt", shipment.CreatedAt.logText());
  return sendToBuyer(kShippedMailTemplate, kShippedMailSubject, std::move(data), preOrder, messageIdPart, options,
                     rootDir, clock);
}

}  // namespace preorder
