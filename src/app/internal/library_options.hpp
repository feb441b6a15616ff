#pragma once
// Each library's options, built from the settings record at start, so that no
// library below the site sees the whole record and each holds only the settings
// (and secrets) it uses.
#include <string>

#include "app/config.hpp"
#include "app/page_functions.hpp"
#include "mail/smtp_settings.hpp"
#include "preorder/shop.hpp"
#include "web/server.hpp"

namespace app {

// Where the confirmation mail goes out; the production defaults trust the
// system's roots and connect to the configured server.
struct MailOptions {
  std::string caFile;          // PEM roots to trust instead of the system's
  std::string connectAddress;  // connect here instead of the configured server
  int connectPort = 0;
};

// The configured SMTP server and account, reached as `seam` says.
mail::SmtpSettings smtpSettings(const Config& config, const MailOptions& seam);

// The confirmation mail's server, sender and blind copy.
preorder::ConfirmationMailOptions confirmationMailOptions(const Config& config,
                                                          const MailOptions& seam);

// The payments' return and webhook addresses and the confirmation mail's options.
preorder::ShopOptions shopOptions(const Config& config, const MailOptions& seam);

// The site's address, artist and tour; a "/" that ends the address is dropped.
SiteIdentity siteIdentity(const Config& config);

// The server's connection limits: each setting above 0, else the default.
web::ConnectionLimits connectionLimits(const Config& config);

}  // namespace app
