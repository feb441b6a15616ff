#include "app/internal/library_options.hpp"

namespace app {
namespace {

// The largest TCP port number.
constexpr std::int64_t kMaxPort = 65535;

}  // namespace

mail::SmtpSettings smtpSettings(const Config& config, const MailOptions& seam) {
  mail::SmtpSettings settings;
  settings.host = config.MailServer;
  // A port outside the range cannot be connected to; -1 makes that the failure.
  settings.port = config.MailPort >= 0 && config.MailPort <= kMaxPort ? static_cast<int>(config.MailPort) : -1;
  settings.user = config.MailUser;
  settings.password = config.MailPass;
  settings.caFile = seam.caFile;
  settings.connectAddress = seam.connectAddress;
  settings.connectPort = seam.connectPort;
  return settings;
}

preorder::ConfirmationMailOptions confirmationMailOptions(const Config& config,
                                                          const MailOptions& seam) {
  return {.smtp = smtpSettings(config, seam),
          .from = config.FromAddr,
          .bcc = config.BCC,
          .contactEmail = config.ContactEmail};
}

preorder::ShopOptions shopOptions(const Config& config, const MailOptions& seam) {
  return {.payment = {.redirectUrl = config.MollieRedirectURL, .webhookUrl = config.MollieWebhook},
          .mail = confirmationMailOptions(config, seam)};
}

}  // namespace app
