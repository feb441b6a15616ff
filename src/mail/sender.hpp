#pragma once
// The edge towards mail delivery: the shop sends through this, tests pass a fake.
#include "mail/message.hpp"

#include <string>

namespace mail {

struct SendResult {
  // Empty when the server accepted the message; else why not. Failures from the
  // envelope on read "mail number 1 could not be sent: <cause>".
  std::string error;
  bool ok() const { return error.empty(); }
};

class Sender {
 public:
  virtual ~Sender() = default;
  // Delivers `message` to To and every Bcc address. Blocks until done.
  virtual SendResult send(const Message& message) const = 0;
};

}  // namespace mail
