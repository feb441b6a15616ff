#include "app/run.hpp"

#include <malloc.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "app/site.hpp"
#include "base/output.hpp"
#include "base/path.hpp"

namespace app {
namespace {

// How long the requests being served at an interrupt may take to finish: an
// order waits on the provider and a webhook on the mail server, each bounded
// by their own time-outs; what takes longer is abandoned.
constexpr std::chrono::seconds kStopGrace{10};

// The C library's own default threshold: blocks from 128 KiB up are mapped apart.
constexpr int kMapThreshold = 128 * 1024;

// Each idle connection holds a descriptor; the default soft limit (often 1024)
// would let a few hundred idle clients starve everyone else. Raises the soft
// limit to the hard limit; a failure is logged and serving goes on with the
// limit there is.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    base::logf("cannot raise the open-file limit from {}: {}", before, std::strerror(errno));
  }
}

// Memory a burst of large requests took is given back to the system once they
// end. By default the C library raises its threshold for mapping a block of its
// own after the first such block is freed, and keeps later large blocks in its
// heaps, where a few hundred clients' buffers stay resident for good. Fixing the
// threshold at its default maps every large block (a read buffer that grew for a
// large request head, a large page) on its own and returns it when freed.
void returnLargeBlocksWhenFreed() {
  // Setting the threshold also ends its dynamic raising. A refusal changes
  // nothing but memory use (an allocator put in place of the C library's, as
  // the sanitizers do, refuses), so it is not reported.
  std::ignore = ::mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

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
