#pragma once
// The SMTP envelope of a message: who it is from and whom it goes to.
#include "mail/message.hpp"

#include <string>
#include <vector>

namespace mail {

struct Envelope {
  std::string sender;                   // address part of From
  std::vector<std::string> recipients;  // To, then each Bcc; an address already listed is skipped
};

struct EnvelopeResult {
  Envelope value;
  // Empty on success, else e.g. `invalid address "bareword": neither an @ nor an address in <>`.
  std::string error;
  bool ok() const { return error.empty(); }
};

// Parses From, To and the Bcc addresses of `message`; the first that does not parse fails.
EnvelopeResult envelopeOf(const Message& message);

}  // namespace mail
