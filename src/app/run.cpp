#include "app/run.hpp"

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "app/config_file.hpp"
#include "app/page_functions.hpp"
#include "app/page_set.hpp"
#include "app/routes.hpp"
#include "app/socket.hpp"
#include "base/output.hpp"
#include "base/path.hpp"
#include "db/store.hpp"
#include "mollie/init_mollie.hpp"
#include "tmpl/set.hpp"
#include "web/router.hpp"
#include "web/server.hpp"

namespace app {
namespace {

constexpr const char* kDefaultRoot = "/var/www/mirelnew";

// Everything start-up builds, in the order it is built; destroyed in reverse.
struct Site {
  std::string rootDir;
  std::unique_ptr<web::Router> router;
  tmpl::FuncMap pageFuncs;
  std::shared_ptr<db::Store> db;
  base::Config config;
  std::unique_ptr<mollie::Client> mollieClient;
  std::unique_ptr<preorder::Shop> shop;
  std::unique_ptr<PageSet> pages;
  std::unique_ptr<web::Server> server;
};

// Step 14: blocks until SIGINT arrives. Only SIGINT is taken over; SIGTERM and
// SIGHUP keep their default action.
void waitForInterrupt() {
  boost::asio::io_context waiter;
  boost::asio::signal_set interrupt(waiter, SIGINT);
  interrupt.async_wait([](const boost::system::error_code&, int) {});
  waiter.run();
}

// Steps 1 to 13; throws base::StartupError for a failed step.
void start(Site& site, web::Mode mode, int argc, char** argv, const StartOptions& options) {
  site.rootDir = argc > 1 ? argv[1] : kDefaultRoot;
  site.router = std::make_unique<web::Router>(mode);
  site.pageFuncs = pageFunctions();
  base::logf("Running from with app root dir: {}\n", site.rootDir);
  site.db = db::GetDB(site.rootDir, db::StoreOptions{.clock = options.clock});
  site.config = loadConfig(base::joinPath(site.rootDir, "data/config/config.yaml"));
  site.mollieClient =
      mollie::initMollie(site.config.MollieToken, site.config.MollieTesting, options.payments);
  site.shop = std::make_unique<preorder::Shop>(site.config, *site.mollieClient, site.rootDir,
                                               *options.clock, options.mail);
  site.pages = std::make_unique<PageSet>(base::joinPath(site.rootDir, "templates/*.html"),
                                         site.pageFuncs, mode == web::Mode::Debug);
  site.router->printLoadedTemplates(site.pages->loaded().names());
  site.router->setRenderer(site.pages.get());
  registerRoutes(*site.router, RouteContext{site.rootDir, options.clock, site.db, site.shop.get()});
  int listenFd = createSocket(base::joinPath(site.rootDir, "run/mirel.sock"));
  site.server = std::make_unique<web::Server>(*site.router);
  base::plainLine("Running...");
  site.server->start(listenFd);
}

}  // namespace

int run(int argc, char** argv, const StartOptions& options) {
  std::string modeError;
  std::optional<web::Mode> mode = web::modeFromEnvironment(modeError);
  if (!mode) {
    base::logLine(modeError);
    return 2;
  }
  Site site;
  try {
    start(site, *mode, argc, argv, options);
  } catch (const base::StartupError& e) {
    base::writePanic(e.what());
    return 2;
  }
  waitForInterrupt();
  base::plainLine("Stopping...");
  ::unlink(base::joinPath(site.rootDir, "run/mirel.sock").c_str());
  site.db.reset();
  // Requests still being served are not waited for: they end with the process.
  std::_Exit(0);
}

}  // namespace app
