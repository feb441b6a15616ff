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
// bcc setting, its Message-ID built on `messageIdPart`. Returns empty text once
// the server accepted it, else why not: a template that cannot be parsed, or the
// mail client's error. A render that fails halfway sends what was written before
// the failure.
std::string sendMail(const db::PreOrder& preOrder, const std::string& messageIdPart,
                     const base::Config& config, const std::string& rootDir,
                     const base::Clock& clock, const MailOptions& options);

}  // namespace preorder
