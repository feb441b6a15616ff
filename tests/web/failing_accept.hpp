#pragma once
// accept(2) made to fail in this test program, as it fails for a server out of
// descriptors. A real shortage cannot be made here: the test build's checks of
// virtual calls need descriptors of their own, and abort the process without them.
// So while a FailingAccept lives, every accept(2) of the process fails with its
// errno and leaves the connection waiting in the listening socket's backlog, as
// the kernel does; outside one, accept(2) goes to the kernel unchanged.
namespace webtest {

class FailingAccept {
 public:
  explicit FailingAccept(int errnoValue);
  ~FailingAccept();
  FailingAccept(const FailingAccept&) = delete;
  FailingAccept& operator=(const FailingAccept&) = delete;
};

}  // namespace webtest
