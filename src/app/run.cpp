#include "app/run.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "app/internal/memory_return.hpp"
#include "app/internal/open_file_limit.hpp"
#include "app/site.hpp"
#include "base/output.hpp"
#include "base/path.hpp"

namespace app {
namespace {

// How long the requests being served at an interrupt may take to finish: an
// order waits on the provider and a webhook on the mail server, each bounded
// by their own time-outs; what takes longer is abandoned.
constexpr std::chrono::seconds kStopGrace{10};

// Blocks until SIGINT arrives. Only SIGINT is taken over, and only from here on;
// SIGTERM and SIGHUP keep their default action.
void waitForInterrupt() {
  boost::asio::io_context waiter;
  boost::asio::signal_set interrupt(waiter, SIGINT);
  interrupt.async_wait([](const boost::system::error_code&, int) {});
  waiter.run();
}

}  // namespace

int run(int argc, char** argv, const StartOptions& options) {
  base::Result<web::Mode, std::string> mode = web::modeFromEnvironment();
  if (!mode) {
    base::logLine(mode.error());
    return 2;
  }
  raiseOpenFileLimit();
  returnLargeBlocksWhenFreed();
  std::unique_ptr<Site> site;
  try {
    site = std::make_unique<Site>(argc > 1 ? argv[1] : base::kDefaultRoot, mode.value(), options);
  } catch (const base::StartupError& e) {
    base::writePanic(e.what());
    return 2;
  }
  waitForInterrupt();
  base::plainLine("Stopping...");
  site->stop(kStopGrace);
  // Abandoned requests, if any, end with the process.
  std::_Exit(0);
}

}  // namespace app
