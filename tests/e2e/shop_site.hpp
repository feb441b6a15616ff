#pragma once
// The whole site, started in this process on a fresh root folder with the example
// site's templates, talking to a fake payments provider (HTTPS, test CA) and a fake
// SMTP server. The CD (product 2) costs 1500 cents.
#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <string>
#include <vector>

#include "app/site.hpp"
#include "fakes/payments_api.hpp"
#include "fakes/smtp_server.hpp"
#include "support/http_client.hpp"
#include "support/temp_root.hpp"
#include "support/test_ca.hpp"

namespace testsupport {

inline constexpr std::int64_t kCdPrice = 1500;
inline constexpr char kBuyerEmail[] = "zoe@example.nl";
inline constexpr char kAdminEmail[] = "admin@example.org";

class ShopSite {
 public:
  explicit ShopSite(fakes::FakeSmtpOptions smtpOptions = {});
  ~ShopSite();

  fakes::FakePaymentsApi& payments() { return *payments_; }
  app::Site& site() { return *site_; }
  fakes::FakeSmtpServer& smtp() { return *smtp_; }
  const TempRoot& root() const { return root_; }
  std::string socketPath() const { return site_->socketPath(); }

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
  TestCa ca_;
  std::unique_ptr<fakes::FakePaymentsApi> payments_;
  std::unique_ptr<fakes::FakeSmtpServer> smtp_;
  std::unique_ptr<app::Site> site_;
};

}  // namespace testsupport
