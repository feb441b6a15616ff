#include "web/internal/server_loops.hpp"

#include <fmt/format.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>

namespace web {

void runLoop(boost::asio::io_context& loop, std::chrono::microseconds spin) {
  using Clock = std::chrono::steady_clock;
  // run_one blocks until a handler ran; it returns 0 only once the loop stopped.
  while (loop.run_one() != 0) {
    Clock::time_point until = Clock::now() + spin;
    while (!loop.stopped()) {
      if (loop.poll() != 0) {
        until = Clock::now() + spin;
      } else if (Clock::now() >= until) {
        break;
      } else {
        // A client or proxy on this CPU goes first: its next request is what
        // the spin waits for, and taking its CPU would only delay that.
        sched_yield();
      }
    }
  }
}

bool isTemporaryAcceptError(int errnoValue) {
  switch (errnoValue) {
    case EINTR: case EAGAIN: case EMFILE: case ENFILE: case ENOBUFS: case ENOMEM:
    case ECONNABORTED: case ECONNRESET: case ETIMEDOUT: case EPROTO: case EPERM:
    case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN: case ENONET: case EHOSTUNREACH:
    case EOPNOTSUPP: case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous) {
  if (previous.count() <= 0) return kFirstAcceptDelay;
  return std::min(previous * 2, kMaxAcceptDelay);
}

std::string formatDelay(std::chrono::milliseconds delay) {
  const auto ms = delay.count();
  if (ms < 1000) return fmt::format("{}ms", ms);
  if (ms % 1000 == 0) return fmt::format("{}s", ms / 1000);
  return fmt::format("{}s", static_cast<double>(ms) / 1000.0);
}

}  // namespace web
