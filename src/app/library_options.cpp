#include "app/internal/library_options.hpp"

namespace app {

mail::SmtpSettings smtpSettings(const Config& config, const MailOptions& seam) {
  mail::SmtpSettings settings;
  settings.host = config.MailServer;
  settings.port = config.MailPort;
  settings.user = config.MailUser;
  settings.password = config.MailPass;
  settings.caFile = seam.caFile;
  settings.connectAddress = seam.connectAddress;
  settings.connectPort = seam.connectPort;
  return settings;
}

preorder::ConfirmationMailOptions confirmationMailOptions(const Config& config,
                                                          const MailOptions& seam) {
  return {.smtp = smtpSettings(config, seam), .from = config.FromAddr, .bcc = config.BCC};
}

preorder::ShopOptions shopOptions(const Config& config, const MailOptions& seam) {
  return {.payment = {.redirectUrl = config.MollieRedirectURL, .webhookUrl = config.MollieWebhook},
          .mail = confirmationMailOptions(config, seam)};
}

}  // namespace app
