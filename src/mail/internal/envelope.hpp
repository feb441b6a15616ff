#pragma once
// The SMTP envelope of a message: who it is from and whom it goes to.
#include "mail/internal/message.hpp"

#include <string>
#include <vector>

#include "base/result.hpp"

namespace mail {

struct Envelope {
  std::string sender;                   // address part of From
  std::vector<std::string> recipients;  // To, then each Bcc; an address already listed is skipped
};

// The envelope, or e.g. `invalid address "bareword": neither an @ nor an address in <>`.
using EnvelopeResult = base::Result<Envelope, std::string>;

// Parses From, To and the Bcc addresses of `message`; the first that does not parse fails.
EnvelopeResult envelopeOf(const Message& message);

}  // namespace mail
