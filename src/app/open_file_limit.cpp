/*
 * Lifts the process's soft descriptor limit with one getrlimit and one setrlimit call.
 */
#include "app/internal/open_file_limit.hpp"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "base/output.hpp"

namespace app {

void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  // Kept for the log message, since the next line overwrites the old limit.
  const rlim_t before = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    base::logf("cannot raise the open-file limit from {}: {}", before, std::strerror(errno));
  }
}

}  // namespace app
