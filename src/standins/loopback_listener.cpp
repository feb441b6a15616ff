/*
 * Accepts loopback connections on a thread of its own and starts a coroutine for each. The
 * constructor opens the port, start spawns acceptLoop and runs the context, and stop ends both.
 */
#include "standins/internal/loopback_listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace standins {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Ends when the acceptor fails, which happens only when it is closed.
asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, LoopbackListener::Serve serve) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    // Spawned separately so that the next accept need not wait; `detached` drops an exception that
    // ends the connection's coroutine.
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket)), asio::detached);
  }
}

}  // namespace

LoopbackListener::LoopbackListener() {
  acceptor_.open(tcp::v4());
  // Port 0 lets the system choose; the real number is read back below, so port() is valid before
  // start.
  acceptor_.bind({asio::ip::address_v4::loopback(), 0});
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
}

LoopbackListener::~LoopbackListener() { stop(); }

void LoopbackListener::stop() {
  // The context must stop first, or join would wait for the accept loop. The joinable test allows
  // stop without start, and a second stop.
  io_.stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackListener::start(Serve serve) {
  // Spawned before run is called, because run returns at once when it has no work.
  asio::co_spawn(io_, acceptLoop(acceptor_, std::move(serve)), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

}  // namespace standins
