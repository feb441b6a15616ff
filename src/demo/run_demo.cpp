#include "demo/run_demo.hpp"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/site.hpp"
#include "base/output.hpp"
#include "demo/internal/site_setup.hpp"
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

sigset_t blockStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it
  return stop;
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
