#include "web/internal/loop_runner.hpp"

#include <sched.h>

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

}  // namespace web
