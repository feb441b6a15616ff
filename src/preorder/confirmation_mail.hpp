#pragma once
// The confirmation mail of a paid order.
#include <string>

#include "base/time_format.hpp"
#include "orders/records.hpp"
#include "mail/smtp_client.hpp"
#include "mail/smtp_settings.hpp"

namespace preorder {

inline constexpr char kMailSubject[] = "Mirel Dassveld bestelling | Mirel speelt kambrel";
inline constexpr char kMailTemplate[] = "templates/preorder.email";
inline constexpr char kShippedMailSubject[] = "Je cd van Mirel Dassveld is onderweg";
inline constexpr char kShippedMailTemplate[] = "templates/shipped.email";

// What the confirmation mail needs to go out.
struct ConfirmationMailOptions {
  mail::SmtpSettings smtp;  // the server it is submitted to
  std::string from;         // its sender
  std::string bcc;          // a bare address that receives a blind copy
  std::string contactEmail; // how the buyer reaches the seller; may be empty
};

// Renders templates/preorder.email (read and parsed anew, alone, without the page
// functions) with "preOrder" and "receipt" (what the paid payment `paid` bought;
// `preOrder` with its Items loaded) and submits it to the buyer with a blind
// copy to the bcc setting, its Message-ID built on `messageIdPart`, as
// multipart/alternative: the plain text of the rendered HTML, then the HTML.
// Succeeds once the server accepted it; else says why not: a template that
// cannot be parsed, or the mail client's error. A render that fails halfway
// sends what was written before the failure.
mail::SendResult sendMail(const orders::PreOrder& preOrder, const orders::MolliePayment& paid,
                          const std::string& messageIdPart,
                          const ConfirmationMailOptions& options, const std::string& rootDir,
                          const base::Clock& clock);

// The word that the order was shipped: as sendMail, with
// templates/shipped.email, which gets "preOrder", "trackCode" (empty when none
// was given) and "shippedAt" (local date and time).
mail::SendResult sendShippedMail(const orders::PreOrder& preOrder, const orders::Shipment& shipment,
                                 const std::string& messageIdPart, const ConfirmationMailOptions& options,
                                 const std::string& rootDir, const base::Clock& clock);

}  // namespace preorder
