#pragma once
// The demo's stand-ins on 127.0.0.1, on ports the system picks: the payments API
// over HTTPS (for the holder of kDemoToken), its checkout page and the pages of
// caught mail over HTTP, and the SMTP mail catcher, each served by a thread of
// its own. They listen once the constructor returns, and stop when the object
// is destroyed. Not copyable; use from one thread.
#include <memory>

#include "standins/certificates.hpp"
#include "standins/world.hpp"

namespace standins {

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

}  // namespace standins
