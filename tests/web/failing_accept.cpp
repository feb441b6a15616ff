#include "failing_accept.hpp"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace webtest {
namespace {

std::atomic<int> acceptFailure{0};  // 0: accept goes to the kernel

}  // namespace

FailingAccept::FailingAccept(int errnoValue) { acceptFailure = errnoValue; }
FailingAccept::~FailingAccept() { acceptFailure = 0; }

}  // namespace webtest

// Takes the place of the C library's accept for the whole test program: the
// server's event loop calls it by this name.
extern "C" int accept(int fd, sockaddr* __restrict address, socklen_t* __restrict length) {
  if (const int failure = webtest::acceptFailure.load(); failure != 0) {
    errno = failure;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_accept, fd, address, length));
}
