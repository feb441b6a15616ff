#pragma once
// The whole site, started in this process on a fresh root folder with the example
// site's templates, talking to a fake payments provider (HTTPS, test CA) and a fake
// SMTP server. The CD (product 2) costs 1500 cents.
#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/site.hpp"
#include "preorder/confirmation_retry.hpp"
#include "standins/certificates.hpp"
#include "standins/payments_api.hpp"
#include "standins/smtp_server.hpp"
#include "support/http_client.hpp"
#include "support/temp_root.hpp"

namespace testsupport {

// Waits (bounded) until `done` holds; the site's threads do the work meanwhile.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline constexpr std::int64_t kCdPrice = 1500;
inline constexpr char kBuyerEmail[] = "zoe@example.nl";
inline constexpr char kAdminEmail[] = "admin@example.org";

// The real clock shifted by an amount a test moves forward, so that mail retries
// fall due without waiting for them. It also hears of the retry loop's looks at
// the store, so that a test can wait until the loop has acted on a moved clock.
class ShiftedClock final : public base::Clock {
 public:
  base::TimePoint now() const override;
  void advance(std::chrono::seconds step) { shift_ += step.count(); }

  // Records that the retry loop ended a look that began at `began`.
  void retryLooked(base::TimePoint began);
  // Waits (bounded) until the retry loop has ended a look that began at the
  // clock's present time or later; false when it never does.
  bool waitForRetryLook() const;

 private:
  std::atomic<std::int64_t> shift_{0};  // seconds
  std::atomic<base::TimePoint::rep> lastLookBegan_{base::TimePoint::min().time_since_epoch().count()};
};

// The pieces of a shop site's root folder: the example templates and settings
// that name the fake SMTP server on `smtpPort`.
void prepareShopRoot(const TempRoot& root, std::uint16_t smtpPort);
// The start options that point the site at the fake provider and `clock`, which
// hears of the retry loop's looks.
app::StartOptions shopStartOptions(const standins::PaymentsApi& payments, const standins::Certificates& ca,
                                   ShiftedClock& clock, bool fastRetryLoop);
// Enters the CD (product 2) into the site's database.
void addTheCd(const TempRoot& root);

struct ShopSiteOptions {
  // The mail retry loop looks at the store every few milliseconds, so that it
  // notices at once when the test clock moves.
  bool fastRetryLoop = false;
  // How long the webhook waits for the confirmation mail it claimed.
  std::chrono::milliseconds requestMailWait = preorder::kRequestMailWait;
};

class ShopSite {
 public:
  explicit ShopSite(standins::SmtpOptions smtpOptions = {}, ShopSiteOptions siteOptions = {});
  ~ShopSite();

  standins::PaymentsApi& payments() { return *payments_; }
  app::Site& site() { return *site_; }
  standins::SmtpServer& smtp() { return *smtp_; }
  // Stops the mail server, dropping its connections: a mail attempt stuck on a
  // hanging server then ends. smtp() must not be called afterwards.
  void endMailServer() { smtp_.reset(); }
  const TempRoot& root() const { return root_; }
  std::string socketPath() const { return site_->socketPath(); }
  ShiftedClock& clock() { return clock_; }

  // One request on a new connection; nullopt when the connection closed with no answer.
  std::optional<HttpAnswer> request(std::string_view method, std::string_view target,
                                    std::string_view formBody = {});
  // A read-only query of the site's database; every row's columns as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> query(const std::string& sql) const;

  // Runs a statement on the site's database, as the operator's hand would.
  void execute(const std::string& sql) const;

  // POST /preorder for `count` copies with a complete buyer form.
  std::optional<HttpAnswer> placeOrder(int count);
  // The order id of the only (or newest) pre-order.
  std::string newestOrderId() const;

 private:
  TempRoot root_;
  standins::Certificates ca_;
  ShiftedClock clock_;
  std::unique_ptr<standins::PaymentsApi> payments_;
  std::unique_ptr<standins::SmtpServer> smtp_;
  std::unique_ptr<app::Site> site_;
};

}  // namespace testsupport
