#include "demo/run_demo.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/site.hpp"
#include "base/output.hpp"
#include "base/path.hpp"
#include "standins/certificates.hpp"
#include "standins/stand_ins.hpp"
#include "web/mode.hpp"

namespace demo {
namespace {

int usage() {
  std::fprintf(stderr, "usage: mirel-demo ROOT PUBLIC_URL [READY_FILE]\n"
                       "  PUBLIC_URL: http(s)://127.0.0.1:PORT, where the browser reaches the site\n");
  return 2;
}

// The stand-ins must be reached directly, whatever proxy the machine names.
void ignoreProxySettings() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
}

// sigwait needs these signals blocked in every thread; in a thread that left them open, their
// default action would end the process without the orderly stop.
sigset_t blockStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it
  return stop;
}

// The site's side of the demo, on the scratch root: settings that point at the
// stand-ins, the CD in the product table, and the ready file for whoever waits
// on the demo. Each throws (std::runtime_error, std::filesystem::filesystem_error
// or SQLite::Exception) when it cannot write; files are replaced whole.

constexpr std::int64_t kCdPriceCents = 1500;
// Copies for sale in the demo: enough for the walk's orders, few enough to sell out.
constexpr std::int64_t kDemoStock = 12;

void writeFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

// Rewrites "data/config/config.yaml" under `root`; `publicUrl` has no trailing "/".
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
            "tour_title: Sola Mira!\n"
            "contact_email: vragen@example.org\n");
}

// Adds the CD as product 2 to the root's database, unless it is there already.
void addTheCd(const std::string& root) {
  SQLite::Database database(base::joinPath(root, "data/db/data.db"), SQLite::OPEN_READWRITE);
  SQLite::Statement insert(database,
                           "INSERT OR IGNORE INTO products (id, created_at, updated_at, name, image, "
                           "description, price, stock) VALUES (2, ?1, ?1, ?2, ?3, ?4, ?5, ?6)");
  insert.bind(1, "2026-01-01 00:00:00.000000000+00:00");
  insert.bind(2, "Sola Mira! (cd)");
  insert.bind(3, "/static/sola-mira-cd.svg");
  insert.bind(4, "De liedjes van de voorstelling Sola Mira!, opgenomen in de studio.\nMet een boekje vol foto's en alle teksten.");
  insert.bind(5, static_cast<std::int64_t>(kCdPriceCents));
  // A small pressing, so that the demo can sell out.
  insert.bind(6, static_cast<std::int64_t>(kDemoStock));
  insert.exec();
}

// Writes the stand-ins' addresses and the certificate files (their CA, and a
// server certificate for 127.0.0.1 that a proxy in front of the site may use)
// to `path` as one line of JSON.
void writeReadyFile(const std::string& path, const standins::Addresses& addresses,
                    const standins::Certificates& certs) {
  nlohmann::ordered_json ready = {
      {"checkout", addresses.checkout},
      {"mails", addresses.checkout + "mail"},
      {"api", addresses.api},
      {"smtpPort", addresses.smtpPort},
      {"tls", {{"ca", certs.caCertFile}, {"cert", certs.serverCertFile}, {"key", certs.serverKeyFile}}}};
  writeFile(path, ready.dump() + "\n");
}

int runOn(const std::string& root, const std::string& publicUrl, const std::string& readyFile) {
  base::Result<web::Mode, std::string> mode = web::modeFromEnvironment();
  if (!mode) {
    base::logLine(mode.error());
    return 2;
  }
  sigset_t stop = blockStopSignals();
  ignoreProxySettings();
  standins::Certificates certs = standins::makeCertificates("mirel-demo-ca");
  int status = 0;
  try {
    standins::StandIns standIns(certs);
    writeSettings(root, publicUrl, standIns.addresses().smtpPort);
    app::StartOptions options;
    options.payments.baseUrl = standIns.addresses().api;
    options.payments.caFile = certs.caCertFile;
    // The order forms lead to the stand-in checkout: its origin, without the "/".
    options.checkoutOrigin = standIns.addresses().checkout.substr(0, standIns.addresses().checkout.size() - 1);
    auto site = std::make_unique<app::Site>(root, mode.value(), options);
    addTheCd(root);
    base::plainLine("Demo: checkout stand-in " + standIns.addresses().checkout + ", caught mail " +
                    standIns.addresses().checkout + "mail");
    if (!readyFile.empty()) writeReadyFile(readyFile, standIns.addresses(), certs);
    int signal = 0;
    sigwait(&stop, &signal);
    base::plainLine("Stopping...");
    site->removeSocketAndCloseDatabase();
  } catch (const base::StartupError& e) {
    base::writePanic(e.what());
    status = 2;
  } catch (const std::exception& e) {
    base::logLine(std::string("demo: ") + e.what());
    status = 2;
  }
  return status;
}

}  // namespace

int runDemo(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string publicUrl = argv[2];
  while (publicUrl.ends_with('/')) publicUrl.pop_back();
  if (!publicUrl.starts_with("http://") && !publicUrl.starts_with("https://")) return usage();
  return runOn(argv[1], publicUrl, argc > 3 ? argv[3] : "");
}

}  // namespace demo
