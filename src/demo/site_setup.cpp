#include "demo/internal/site_setup.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/path.hpp"

namespace demo {
namespace {

constexpr std::int64_t kCdPriceCents = 1500;

// The text goes to a sibling ".tmp" file first, so a failed write leaves the old target untouched.
// The directory must already exist.
void writeFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".tmp";
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    // Flushing brings out buffered write errors while the target is still intact; a failed open
    // ends up here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

void writeSettings(const std::string& root, const std::string& publicUrl, unsigned short smtpPort) {
  writeFile(base::joinPath(root, "data/config/config.yaml"),
            "# Written by mirel-demo: the stand-ins on this machine.\n"
            "mollie_token: " + std::string(standins::kDemoToken) + "\n"
            "mollie_testing: true\n"
            "mollie_webhook: " + publicUrl + "/preorder/webhook\n"
            "mollie_redirect_url: " + publicUrl + "/preorder/pending\n"
            "mail_server: 127.0.0.1\n"
            "mail_port: " + std::to_string(smtpPort) + "\n"
            "mail_user: \"\"\n"
            "mail_pass: \"\"\n"
            "from_addr: Mirel Dassveld <bestellingen@example.org>\n"
            "bcc: admin@example.org\n"
            "site_url: " + publicUrl + "\n"
            "artist_name: Mirel Dassveld\n"
            "tour_title: Sola Mira!\n");
}

void addTheCd(const std::string& root) {
  // Without OPEN_CREATE a missing database throws instead of starting an empty one.
  SQLite::Database database(base::joinPath(root, "data/db/data.db"), SQLite::OPEN_READWRITE);
  // The fixed id with OR IGNORE lets a repeated run keep an existing row 2, edits included. ?1
  // fills both timestamps.
  SQLite::Statement insert(database,
                           "INSERT OR IGNORE INTO products (id, created_at, updated_at, name, image, "
                           "description, price) VALUES (2, ?1, ?1, ?2, ?3, ?4, ?5)");
  insert.bind(1, "2026-01-01 00:00:00.000000000+00:00");
  insert.bind(2, "Sola Mira! (cd)");
  insert.bind(3, "/static/sola-mira-cd.svg");
  insert.bind(4, "De liedjes van de voorstelling Sola Mira!, opgenomen in de studio.\nMet een boekje vol foto's en alle teksten.");
  insert.bind(5, static_cast<std::int64_t>(kCdPriceCents));
  insert.exec();
}

void writeReadyFile(const std::string& path, const standins::Addresses& addresses,
                    const standins::Certificates& certs) {
  // ordered_json keeps the keys in the order written here.
  nlohmann::ordered_json ready = {
      {"checkout", addresses.checkout},
      {"mails", addresses.checkout + "mail"},
      {"api", addresses.api},
      {"smtpPort", addresses.smtpPort},
      {"tls", {{"ca", certs.caCertFile}, {"cert", certs.serverCertFile}, {"key", certs.serverKeyFile}}}};
  writeFile(path, ready.dump() + "\n");
}

}  // namespace demo
