#include "mail/internal/message.hpp"

#include "mail/address.hpp"
#include "mail/internal/message_encoding.hpp"

#include <fmt/format.h>

#include "base/uuid.hpp"

namespace mail {
namespace {

constexpr std::size_t kMaxLine = 76;
// Random bytes in a generated Message-ID: enough that two mails never share one.
constexpr std::size_t kMessageIdRandomBytes = 16;
constexpr char kFallbackDomain[] = "localhost";

// Room for the first encoded word behind "Name: " on a line of at most 76 characters.
std::size_t firstWordRoom(std::string_view name) { return kMaxLine - name.size() - 2; }

std::string unstructuredValue(std::string_view name, std::string_view value) {
  if (!needsEncodedWords(value)) return std::string(value);
  return encodeWords(value, firstWordRoom(name));
}

// Encoded words may not stand inside an address (RFC 2047, section 5), so when only the
// display name needs them, just the name is encoded and the address stays readable to
// every mail reader. Anything else (control characters, a non-ASCII address, a value
// that is no address) is encoded as a whole, which can never yield a header line.
std::string addressValue(std::string_view name, std::string_view value) {
  if (!needsEncodedWords(value)) return std::string(value);
  AddressResult parsed = parseAddress(value);
  if (parsed && !parsed.value().name.empty() && !needsEncodedWords(parsed.value().address)) {
    return encodeWords(parsed.value().name, firstWordRoom(name)) + " <" + parsed.value().address +
           ">";
  }
  return encodeWords(value, firstWordRoom(name));
}

std::string randomIdPart(base::TimePoint date) {
  std::uint8_t bytes[kMessageIdRandomBytes];
  if (!base::randomBytes(bytes, sizeof bytes)) {
    // No random source: the time in nanoseconds is still unique enough for one sender.
    return fmt::format("{:x}", date.time_since_epoch().count());
  }
  std::string out;
  for (std::uint8_t byte : bytes) out += fmt::format("{:02x}", byte);
  return out;
}

// The domain of the From address; RFC 5322 wants the Message-ID's right side to
// name the sender's host, and the From domain is the one the sender owns.
std::string senderDomain(std::string_view from) {
  AddressResult parsed = parseAddress(from);
  if (!parsed) return kFallbackDomain;
  const std::string& address = parsed.value().address;
  std::size_t at = address.rfind('@');
  if (at == std::string::npos || needsEncodedWords(address)) return kFallbackDomain;
  return address.substr(at + 1);
}

// Letters, digits, dots and the other atom characters of RFC 5322: nothing that
// could end the angle brackets or the header line.
bool isIdPart(std::string_view part) {
  constexpr std::string_view kAtomSpecials = "!#$%&'*+-/=?^_`{|}~.";
  if (part.empty()) return false;
  for (char c : part) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && kAtomSpecials.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string messageIdValue(const Message& message, base::TimePoint date) {
  std::string part = isIdPart(message.messageIdPart) ? message.messageIdPart : randomIdPart(date);
  return "<" + part + "@" + senderDomain(message.from) + ">";
}

// Quoted-printable never writes "=_" ("=" always starts "=XX" or a soft break),
// so a boundary holding it can never occur inside either part.
std::string partBoundary(base::TimePoint date) { return "=_part_" + randomIdPart(date); }

std::string partHead(std::string_view boundary, std::string_view type) {
  return "--" + std::string(boundary) + "\r\n" +
         headerLine("Content-Type", std::string(type) + "; charset=UTF-8") +
         headerLine("Content-Transfer-Encoding", "quoted-printable") + "\r\n";
}

// The two parts of an alternative body, plain text first as RFC 2046 asks
// (the richest last), each ending in a line break before the next boundary.
std::string alternativeBody(const Message& message, std::string_view boundary) {
  std::string out = partHead(boundary, "text/plain");
  out += encodeQuotedPrintable(message.textBody);
  out += "\r\n";
  out += partHead(boundary, "text/html");
  out += encodeQuotedPrintable(message.htmlBody);
  out += "\r\n--" + std::string(boundary) + "--\r\n";
  return out;
}

}  // namespace

std::string compose(const Message& message, base::TimePoint date) {
  const bool alternative = !message.textBody.empty();
  const std::string boundary = alternative ? partBoundary(date) : std::string();
  std::string body = alternative ? alternativeBody(message, boundary)
                                 : encodeQuotedPrintable(message.htmlBody);
  std::string out;
  out.reserve(body.size() + 512);
  out += headerLine("Mime-Version", "1.0");
  out += headerLine("Date", formatMailDate(date));
  out += headerLine("Message-ID", messageIdValue(message, date));
  out += headerLine("From", addressValue("From", message.from));
  out += headerLine("To", addressValue("To", message.to));
  out += headerLine("Subject", unstructuredValue("Subject", message.subject));
  if (alternative) {
    out += headerLine("Content-Type", "multipart/alternative; boundary=\"" + boundary + "\"");
  } else {
    out += headerLine("Content-Type", "text/html; charset=UTF-8");
    out += headerLine("Content-Transfer-Encoding", "quoted-printable");
  }
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace mail
