#pragma once
// What the SMTP client sends of a message: its envelope (who it is from and whom
// it goes to) and its DATA form.
#include "mail/internal/message.hpp"

#include <string>
#include <string_view>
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

// The DATA form of a message (RFC 5321, section 4.5.2): `message` with CR LF
// line ends, a second dot before every line that starts with a dot, a final
// line end when missing, and the closing "." line.
std::string dotStuff(std::string_view message);

}  // namespace mail
