#include "web/server.hpp"

// g++ 12 takes the coroutine frame allocator of Asio for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <sched.h>

#include <boost/asio.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "base/output.hpp"
#include "web/internal/server_loops.hpp"
#include "web/internal/connection.hpp"
#include "web/router.hpp"
#include "web/internal/worker_pool.hpp"

namespace web {
namespace {

namespace asio = boost::asio;
using Acceptor = asio::local::stream_protocol::acceptor;

constexpr unsigned kMinIoThreads = 2;

// The CPUs this process may run on: a server pinned to a few CPUs runs as many
// loops, not one per CPU of the machine.
unsigned usableCpuCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

unsigned ioThreadCount(unsigned requested) {
  unsigned n = requested != 0 ? requested : usableCpuCount();
  return std::max(n, kMinIoThreads);
}

// On a single CPU the next request can only come while the loop's thread is not
// running: a spin there gains nothing and takes time from the peer.
std::chrono::microseconds loopSpin() { return usableCpuCount() > 1 ? kLoopSpin : std::chrono::microseconds{0}; }

ServerOptions withIoThreads(unsigned ioThreads) {
  ServerOptions options;
  options.ioThreads = ioThreads;
  return options;
}

}  // namespace

struct Server::Impl {
  const Router& router;
  const ConnectionLimits limits;
  // Declared before the loops so that it outlives their connections' accounts.
  HeadMemory heads;
  // Declared before the loops so that it outlives them: destroying a loop ends
  // the coroutines of its connections, and each counts its request out here.
  InFlight requests;
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  // Finished in ~Impl before any loop goes: a worker runs a handler on a request
  // that lives in a connection's coroutine frame, which a loop's end destroys,
  // and hands its result back to that loop.
  WorkerPool workers;
  std::unique_ptr<Acceptor> acceptor;
  std::size_t nextLoop = 0;
  std::atomic<bool> stopping{false};

  Impl(const Router& r, const ServerOptions& options)
      : router(r),
        limits(options.limits),
        heads(options.limits.headMemory),
        requests(ioThreadCount(options.ioThreads)),
        workers(options.workers, options.startWorker) {
    for (std::size_t i = 0; i < requests.slots(); ++i) loops.push_back(std::make_unique<asio::io_context>(1));
  }

  ~Impl() { workers.finish(); }

  // The index of the loop that serves the next connection, in turn.
  std::size_t takeNextLoop() {
    const std::size_t index = nextLoop;
    nextLoop = (nextLoop + 1) % loops.size();
    return index;
  }

  asio::awaitable<void> acceptLoop();
};

asio::awaitable<void> Server::Impl::acceptLoop() {
  std::chrono::milliseconds delay{0};
  asio::steady_timer pause(acceptor->get_executor());
  for (;;) {
    const std::size_t index = takeNextLoop();
    asio::io_context& loop = *loops[index];
    auto [ec, socket] = co_await acceptor->async_accept(loop, asio::as_tuple(asio::use_awaitable));
    if (stopping.load() || requests.stopping()) co_return;
    if (ec) {
      if (!isTemporaryAcceptError(ec.value())) base::fatalLog(fmt::format("accept: {}", ec.message()));
      delay = nextAcceptDelay(delay);
      // Fixed output: the operator's log watchers match this line as it stands.
      base::logf("http: Accept error: accept: {}; retrying in {}", ec.message(), formatDelay(delay));
      pause.expires_after(delay);
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    delay = std::chrono::milliseconds{0};
    asio::co_spawn(loop, serveConnection(std::move(socket), {router, workers, requests, heads, limits}, index),
                   asio::detached);
  }
}

Server::Server(const Router& router, unsigned ioThreads) : Server(router, withIoThreads(ioThreads)) {}

Server::Server(const Router& router, ServerOptions options) : impl_(std::make_unique<Impl>(router, options)) {}

Server::~Server() { stop(); }

void Server::start(int listenFd) {
  Impl& impl = *impl_;
  impl.acceptor = std::make_unique<Acceptor>(*impl.loops.front(), asio::local::stream_protocol(), listenFd);
  for (auto& loop : impl.loops) {
    impl.guards.push_back(asio::make_work_guard(*loop));
    // A timer makes the loop's reactor (its epoll and event descriptors) now.
    // Made lazily by the loop's first connection instead, it could fail for
    // want of descriptors, and the exception would end the process.
    asio::steady_timer reactorNow(*loop);
  }
  asio::co_spawn(*impl.loops.front(), impl.acceptLoop(), asio::detached);
  const std::chrono::microseconds spin = loopSpin();
  for (auto& loop : impl.loops) {
    impl.threads.emplace_back([&loop, spin] { runLoop(*loop, spin); });
  }
}

bool Server::drain(std::chrono::milliseconds grace) {
  if (!impl_) return true;
  Impl& impl = *impl_;
  // Before the close, so that the accept loop takes its failure for the stop.
  impl.requests.refuseNew();
  asio::post(*impl.loops.front(), [&impl] {
    boost::system::error_code ignored;
    if (impl.acceptor) impl.acceptor->close(ignored);
  });
  return impl.requests.waitUntilQuiet(grace);
}

std::size_t Server::headMemoryHeld() const { return impl_ ? impl_->heads.held() : 0; }

void Server::stop() {
  if (!impl_ || impl_->stopping.exchange(true)) return;
  Impl& impl = *impl_;
  for (auto& loop : impl.loops) loop->stop();
  for (std::thread& thread : impl.threads) thread.join();
  impl.threads.clear();
  impl.guards.clear();
  impl.acceptor.reset();
  impl_.reset();
}

}  // namespace web

