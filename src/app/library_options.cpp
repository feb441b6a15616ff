/*
 * Copies settings out of the configuration record into one options value per library. The shop's
 * options contain the confirmation mail's, which contain the SMTP settings, so the mail server,
 * account and seam are filled in at one place. Results are returned by value and no state is kept.
 */
#include "app/internal/library_options.hpp"

#include <algorithm>

namespace app {
namespace {

// Larger settings would overflow the limits' units; they mean "no limit" anyway.
constexpr std::int64_t kMaxSeconds = std::int64_t{1} << 31;
// With the unit of 2^20 bytes this caps the head memory at 2^40 bytes, which needs a 64-bit size.
constexpr std::int64_t kMaxMebibytes = std::int64_t{1} << 20;

template <class Limit>
void setIfGiven(std::int64_t setting, std::int64_t most, Limit& limit, Limit unit) {
  // Capping comes before multiplying: 10 seconds become 10000 ms, while 2^40 seconds are first cut
  // to 2^31. Zero or a negative setting leaves the default in place.
  if (setting > 0) limit = unit * std::min(setting, most);
}

}  // namespace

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

// Paths such as "/albums" are appended straight to the address, so "x//" is cut to "x"; one made
// of slashes alone ends up empty, which counts as not set.
SiteIdentity siteIdentity(const Config& config) {
  SiteIdentity site{config.SiteURL, config.ArtistName, config.TourTitle};
  while (site.url.ends_with('/')) site.url.pop_back();
  return site;
}

web::ConnectionLimits connectionLimits(const Config& config) {
  web::ConnectionLimits limits;
  using std::chrono::milliseconds;
  setIfGiven(config.RequestHeadTimeout, kMaxSeconds, limits.headTimeout, milliseconds(1000));
  setIfGiven(config.IdleTimeout, kMaxSeconds, limits.idleTimeout, milliseconds(1000));
  setIfGiven(config.RequestHeadMemory, kMaxMebibytes, limits.headMemory, std::size_t{1} << 20);
  return limits;
}

}  // namespace app
