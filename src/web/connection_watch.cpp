#include "web/internal/connection.hpp"

// g++ 12 takes the coroutine frame allocator of Asio for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#include "web/server.hpp"

namespace web {

namespace asio = boost::asio;

struct ConnectionWatch::State {
  State(Socket& s, const ConnectionLimits& l) : socket(&s), timer(s.get_executor()), limits(l) {}

  // Null once the connection has ended.
  Socket* socket;
  asio::steady_timer timer;
  const ConnectionLimits& limits;
  Phase phase = Phase::Waiting;
  Clock::time_point since = Clock::now();
  bool expired = false;

  Clock::time_point deadline() const {
    switch (phase) {
      case Phase::Waiting: return since + limits.idleTimeout;
      case Phase::Head: return since + limits.headTimeout;
      case Phase::Serving: break;
    }
    return Clock::time_point::max();
  }
};

namespace {

using State = ConnectionWatch::State;

// Every deadline set from now on lies at least this far ahead, so that waking
// this often finds each in time.
ConnectionWatch::Clock::duration lookAhead(const ConnectionLimits& limits) {
  return std::min<ConnectionWatch::Clock::duration>(limits.headTimeout, limits.idleTimeout);
}

asio::awaitable<void> watch(std::shared_ptr<State> state) {
  for (;;) {
    const auto now = ConnectionWatch::Clock::now();
    const auto deadline = state->deadline();
    if (now >= deadline) {
      state->expired = true;
      boost::system::error_code ignored;  // closing ends the connection's pending operation
      state->socket->close(ignored);
      co_return;
    }
    state->timer.expires_at(std::min(deadline, now + lookAhead(state->limits)));
    co_await state->timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (state->socket == nullptr) co_return;
  }
}

}  // namespace

ConnectionWatch::ConnectionWatch(Socket& socket, const ConnectionLimits& limits)
    : state_(std::make_shared<State>(socket, limits)) {
  asio::co_spawn(socket.get_executor(), watch(state_), asio::detached);
}

ConnectionWatch::~ConnectionWatch() {
  state_->socket = nullptr;
  state_->timer.cancel();
}

bool ConnectionWatch::expired() const { return state_->expired; }

void ConnectionWatch::set(Phase phase) {
  state_->phase = phase;
  state_->since = Clock::now();
}

}  // namespace web
