// The demo: the site on a scratch copy of the example root, with local stand-ins
// for the outside world, so that a person can walk the purchase road in a browser.
//
//   mirel-demo ROOT PUBLIC_URL [READY_FILE]
//
// ROOT is a scratch copy of the example root: its settings file is rewritten and
// the CD (product 2) is added to its database. PUBLIC_URL is the http:// address
// under which the browser reaches the site (the reverse proxy); the webhook and
// return addresses point there. READY_FILE, when given, receives the stand-ins'
// addresses as JSON once the site serves.
//
// The stand-ins listen on 127.0.0.1, on ports the system picks:
//   - the payments API over HTTPS, with a certificate authority made at start;
//   - its checkout page over HTTP: "Betalen" marks the payment paid, "Annuleren"
//     cancels it; either calls the webhook the payment names and then sends the
//     browser to the payment's return address, as the provider does;
//     its page /storing makes the next payment creation fail, as when the
//     provider is down;
//   - a mail catcher: SMTP in (no TLS, no login), and a page on the checkout
//     port that shows every caught mail.
// Stops in order on SIGINT or SIGTERM: the socket file is removed, the database
// closed, the stand-ins stopped and the certificates deleted.
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/site.hpp"
#include "base/output.hpp"
#include "demo/certificates.hpp"
#include "demo/site_setup.hpp"
#include "demo/stand_ins.hpp"
#include "web/mode.hpp"

namespace demo {
namespace {

int usage() {
  std::fprintf(stderr, "usage: mirel-demo ROOT PUBLIC_URL [READY_FILE]\n"
                       "  PUBLIC_URL: http://127.0.0.1:PORT, where the browser reaches the site\n");
  return 2;
}

// The stand-ins must be reached directly, whatever proxy the machine names.
void ignoreProxySettings() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
}

sigset_t blockStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it
  return stop;
}

int runDemo(const std::string& root, const std::string& publicUrl, const std::string& readyFile) {
  std::string modeError;
  std::optional<web::Mode> mode = web::modeFromEnvironment(modeError);
  if (!mode) {
    base::logLine(modeError);
    return 2;
  }
  sigset_t stop = blockStopSignals();
  ignoreProxySettings();
  Certificates certs = makeCertificates();
  int status = 0;
  try {
    StandIns standIns(certs);
    writeSettings(root, publicUrl, standIns.addresses().smtpPort);
    app::StartOptions options;
    options.payments.baseUrl = standIns.addresses().api;
    options.payments.caFile = certs.caFile;
    auto site = std::make_unique<app::Site>(root, *mode, options);
    addTheCd(root);
    base::plainLine("Demo: checkout stand-in " + standIns.addresses().checkout + ", caught mail " +
                    standIns.addresses().checkout + "mail");
    if (!readyFile.empty()) writeReadyFile(readyFile, standIns.addresses());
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
  std::filesystem::remove_all(certs.dir);
  return status;
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
  if (argc < 3) return demo::usage();
  std::string publicUrl = argv[2];
  while (publicUrl.ends_with('/')) publicUrl.pop_back();
  if (!publicUrl.starts_with("http://")) return demo::usage();
  return demo::runDemo(argv[1], publicUrl, argc > 3 ? argv[3] : "");
}
