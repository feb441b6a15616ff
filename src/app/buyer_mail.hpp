#pragma once
// The settings the mails to buyers go out with, for the operator's programs,
// which send them as the server does.
#include <string>

#include "base/result.hpp"
#include "preorder/confirmation_mail.hpp"

namespace app {

// The mail server, sender and blind copy of the settings under `rootDir`, as
// the server builds them at start; or why the settings cannot be read.
base::Result<preorder::ConfirmationMailOptions, std::string> buyerMailOptions(const std::string& rootDir);

}  // namespace app
