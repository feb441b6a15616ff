/*
 * Tells accept errors worth another try from the rest, and works out the wait between tries and
 * its text for people; no state is kept, so the caller passes in the previous delay.
 */
#include "web/internal/accept_backoff.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

namespace web {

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

// Zero or less starts the series; after that the delay doubles up to kMaxAcceptDelay.
std::chrono::milliseconds nextAcceptDelay(std::chrono::milliseconds previous) {
  if (previous.count() <= 0) return kFirstAcceptDelay;
  return std::min(previous * 2, kMaxAcceptDelay);
}

// 750 gives "750ms", 2000 gives "2s" and 1500 gives "1.5s".
std::string formatDelay(std::chrono::milliseconds delay) {
  const auto ms = delay.count();
  if (ms < 1000) return fmt::format("{}ms", ms);
  if (ms % 1000 == 0) return fmt::format("{}s", ms / 1000);
  return fmt::format("{}s", static_cast<double>(ms) / 1000.0);
}

}  // namespace web
