#pragma once
// The three stand-ins (payments API over HTTPS, checkout and mail pages over
// HTTP, SMTP mail catcher) on 127.0.0.1, on ports the system picks, served by
// one I/O thread of their own. They listen once the constructor returns, and
// stop when the object is destroyed. Not copyable; use from one thread.
#include <memory>

#include "demo/certificates.hpp"
#include "demo/world.hpp"

namespace demo {

class StandIns {
 public:
  // Throws when the certificates cannot be loaded or a port cannot be bound.
  explicit StandIns(const Certificates& certs);
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  const Addresses& addresses() const;

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace demo
