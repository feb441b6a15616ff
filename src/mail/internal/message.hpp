#pragma once
// One HTML mail and its exact wire form.
#include "base/time_format.hpp"

#include <string>
#include <vector>

namespace mail {

// A mail as the sender hands it over. Addresses are RFC 5322 address texts, with or
// without a display name ("Zoë <zoe@example.nl>", "zoe@example.nl").
struct Message {
  std::string from;
  std::string to;
  // Blind copies: delivered to, never written into the message.
  std::vector<std::string> bcc;
  std::string subject;
  // UTF-8 HTML; sent quoted-printable.
  std::string htmlBody;
  // UTF-8 plain text of the same content. When set, the mail is
  // multipart/alternative: this part first, then the HTML, both quoted-printable.
  std::string textBody;
  // The part of the Message-ID before "@", unique to this mail and the same for
  // every attempt to send it, so that receivers can tell a repeat. Empty, or holding
  // anything but RFC 5322 atom characters and dots: a random one.
  std::string messageIdPart;
};

// The message bytes as they go after DATA (before dot-stuffing): Mime-Version, Date
// (`date` in the host's local zone), Message-ID ("<part@domain>", the domain that of
// the From address, "localhost" when From has none), From, To, Subject, Content-Type,
// Content-Transfer-Encoding, an empty line and the quoted-printable body; with a
// text body, Content-Type multipart/alternative and the two parts instead. Every
// line ends in CR LF. Header values that are not plain printable ASCII become RFC 2047
// encoded words, so no value can add a header line or a recipient. Bcc is left out.
std::string compose(const Message& message, base::TimePoint date);

}  // namespace mail
