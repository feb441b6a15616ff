#pragma once
// The settings record, read once at start from data/config/config.yaml. Start-up
// turns it into each library's own options and lets go of it. No value is checked
// at start beyond its kind (and page_max_age's sign): an empty or wrong setting
// shows only when the part that uses it fails.
#include <cstdint>
#include <string>

namespace app {

// How long a public page may be reused without asking again, unless set.
inline constexpr std::int64_t kDefaultPageMaxAge = 60;

struct Config {
  std::string MollieToken;        // "mollie_token": the payments API token
  bool MollieTesting = false;     // "mollie_testing": test-mode flag of the payments client
  std::string MollieWebhook;      // "mollie_webhook": webhook address sent with every payment
  std::string MollieRedirectURL;  // "mollie_redirect_url": return address base; "/" + order id follow
  std::string MailServer;         // "mail_server": SMTP host name
  std::int64_t MailPort = 0;      // "mail_port": SMTP port; 465 selects implicit TLS
  std::string MailUser;           // "mail_user": SMTP user name
  std::string MailPass;           // "mail_pass": SMTP password, used for authentication only
  std::string FromAddr;           // "from_addr": sender of the confirmation mail
  std::string BCC;                // "bcc": receives a blind copy of every confirmation mail
  std::string SiteURL;            // "site_url": the public https address, no trailing "/"; for absolute links
  std::string ArtistName;         // "artist_name": shown in the calendar feed
  std::string TourTitle;          // "tour_title": the title of the tour the home page lists
  // The server's limits; 0 or less keeps the default (docs/operating.md lists them).
  std::int64_t RequestHeadTimeout = 0;  // "request_head_timeout": seconds for a request head to arrive whole
  std::int64_t IdleTimeout = 0;         // "idle_timeout": seconds a connection may wait for its client
  std::int64_t RequestHeadMemory = 0;   // "request_head_memory": MiB all waiting request heads may hold
  // "page_max_age": seconds a browser, proxy or CDN may reuse a public page
  // without asking again; 0 or more.
  std::int64_t PageMaxAge = kDefaultPageMaxAge;
};

}  // namespace app
