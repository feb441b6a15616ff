/*
 * Runs the whole site inside the test process on a temporary root, between a fake payments
 * provider and a fake SMTP server, under a clock the test can move. The fakes start first, because
 * the settings need the mail port and the start options the provider's address and CA; the site
 * follows, and the CD goes in last, into the site's own database. Tests send requests through the
 * UNIX socket, while queries and statements open the database file directly beside the running
 * site. The clock's offset and last recorded look are atomics, shared with the retry loop.
 */
#include "e2e/shop_site.hpp"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "support/process.hpp"

namespace testsupport {
namespace {

// How long SQLite keeps trying on a locked database before it gives up with a busy error.
constexpr int kBusyWaitMs = 5000;

// overwrite_existing lets the copy succeed when the root already holds a template of the same
// name.
void copyExampleTemplates(const TempRoot& root) {
  std::filesystem::copy(std::string(MIREL_SOURCE_DIR) + "/site/templates", root.file("templates"),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// The clock keeps ticking at real speed: after advance(3600s) it reads one hour ahead.
base::TimePoint ShiftedClock::now() const {
  return std::chrono::system_clock::now() + std::chrono::seconds(shift_.load());
}

void ShiftedClock::retryLooked(base::TimePoint began) {
  lastLookBegan_.store(began.time_since_epoch().count());
}

// The time is taken before waiting, and looks that began earlier do not count, since they may have
// read the store by the old time. With a call at 101, a look that began at 100 is passed over even
// if it ends later.
bool ShiftedClock::waitForRetryLook() const {
  const auto from = now().time_since_epoch().count();
  return waitFor([&] { return lastLookBegan_.load() >= from; });
}

void prepareShopRoot(const TempRoot& root, std::uint16_t smtpPort) {
  copyExampleTemplates(root);
  root.write("data/config/config.yaml",
             fmt::format("mollie_token: test_token\n"
                         "mollie_webhook: https://shop.example.org/preorder/webhook\n"
                         "mollie_redirect_url: https://shop.example.org/preorder/pending\n"
                         "mail_server: localhost\nmail_port: {}\n"
                         "from_addr: Mirel Dassveld <shop@example.org>\nbcc: {}\n",
                         smtpPort, kAdminEmail));
}

app::StartOptions shopStartOptions(const standins::PaymentsApi& payments, const standins::Certificates& ca,
                                   ShiftedClock& clock, bool fastRetryLoop) {
  // The client must reach the fake directly, whatever proxy the machine names.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
  app::StartOptions options;
  options.clock = &clock;
  options.payments.baseUrl = payments.baseUrl();
  // The fake's certificate comes from the test CA, so the client must be told to accept that CA.
  options.payments.caFile = ca.caCertFile;
  if (fastRetryLoop) options.retry.longestWait = std::chrono::milliseconds(20);
  // The callback holds the clock by reference, so the clock must outlive the site started with
  // these options.
  options.retry.afterLook = [&clock](base::TimePoint began) { clock.retryLooked(began); };
  return options;
}

void addTheCd(const TempRoot& root) {
  // Opened without the create flag, so the database must already exist. That is why the
  // constructor calls this after starting the site.
  SQLite::Database database(root.file("data/db/data.db"), SQLite::OPEN_READWRITE);
  database.exec(fmt::format(
      "INSERT INTO products (id, created_at, updated_at, name, image, description, price) "
      "VALUES (2, '2026-01-01 00:00:00.000000000+00:00', '2026-01-01 00:00:00.000000000+00:00', "
      "'Sola Mira! (cd)', '', 'De cd van de voorstelling', {})",
      kCdPrice));
}

ShopSite::ShopSite(standins::SmtpOptions smtpOptions, ShopSiteOptions siteOptions)
    : ca_(standins::makeCertificates("test-ca")),
      payments_(std::make_unique<standins::PaymentsApi>(ca_)),
      smtp_(std::make_unique<standins::SmtpServer>(std::move(smtpOptions))) {
  // The settings and templates must be in place before the site starts and reads them.
  prepareShopRoot(root_, smtp_->port());
  app::StartOptions options = shopStartOptions(*payments_, ca_, clock_, siteOptions.fastRetryLoop);
  options.retry.requestMailWait = siteOptions.requestMailWait;
  site_ = std::make_unique<app::Site>(root_.path, web::Mode::Test, options);
  addTheCd(root_);
}

// Members go in reverse order of declaration: the site first, then the fakes, the clock and the
// root folder it was using.
ShopSite::~ShopSite() = default;

std::optional<HttpAnswer> ShopSite::request(std::string_view method, std::string_view target,
                                            std::string_view formBody) {
  HttpClient client(socketPath());
  std::vector<std::pair<std::string, std::string>> headers;
  // A request without a body, such as a GET or a retry, goes out without a content type.
  if (!formBody.empty()) headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return client.request(method, target, headers, formBody);
}

std::vector<std::vector<std::string>> ShopSite::query(const std::string& sql) const {
  // The site may be writing (its mail retry loop runs on its own): wait like it does.
  SQLite::Database database(root_.file("data/db/data.db"), SQLite::OPEN_READONLY, kBusyWaitMs);
  SQLite::Statement statement(database, sql);
  std::vector<std::vector<std::string>> rows;
  while (statement.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < statement.getColumnCount(); ++i) {
      SQLite::Column column = statement.getColumn(i);
      row.push_back(column.isNull() ? "NULL" : column.getString());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void ShopSite::execute(const std::string& sql) const {
  SQLite::Database database(root_.file("data/db/data.db"), SQLite::OPEN_READWRITE, kBusyWaitMs);
  database.exec(sql);
}

// The name decodes to "Zoë de Vries": %C3%AB is ë in UTF-8 and each + a space.
std::optional<HttpAnswer> ShopSite::placeOrder(int count) {
  return request("POST", "/preorder",
                 fmt::format("product_count={}&name=Zo%C3%AB+de+Vries&email={}&address=Kade+1"
                             "&postcode=1011+AB&city=Amsterdam",
                             count, kBuyerEmail));
}

// Gives an empty string when there is no order yet.
std::string ShopSite::newestOrderId() const {
  auto rows = query("SELECT id FROM pre_orders ORDER BY created_at DESC LIMIT 1");
  return rows.empty() ? std::string() : rows[0][0];
}

}  // namespace testsupport
