#pragma once
// The confirmation mail of a paid order.
#include <string>

#include "base/config.hpp"
#include "base/time_format.hpp"
#include "db/records.hpp"
#include "preorder/shop.hpp"

namespace preorder {

inline constexpr char kMailSubject[] = "Mirel Dassveld bestelling | Mirel speelt kambrel";
inline constexpr char kMailTemplate[] = "templates/preorder.email";

// Renders templates/preorder.email (read and parsed anew, alone, without the page
// functions) with "preOrder" and submits it to the buyer with a blind copy to the
// bcc setting. Returns once the server accepted it. A template that cannot be
// parsed, or a mail that cannot be sent, throws web::AbandonRequest. A render
// that fails halfway sends what was written before the failure.
void sendMail(const db::PreOrder& preOrder, const base::Config& config, const std::string& rootDir,
              const base::Clock& clock, const MailOptions& options);

}  // namespace preorder
