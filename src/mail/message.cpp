#include "mail/message.hpp"

#include "mail/address.hpp"
#include "mail/encoded_word.hpp"
#include "mail/header_line.hpp"
#include "mail/mail_date.hpp"
#include "mail/quoted_printable.hpp"

namespace mail {
namespace {

constexpr std::size_t kMaxLine = 76;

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
  if (parsed.ok() && !parsed.value.name.empty() && !needsEncodedWords(parsed.value.address)) {
    return encodeWords(parsed.value.name, firstWordRoom(name)) + " <" + parsed.value.address + ">";
  }
  return encodeWords(value, firstWordRoom(name));
}

}  // namespace

std::string compose(const Message& message, base::TimePoint date) {
  std::string body = encodeQuotedPrintable(message.htmlBody);
  std::string out;
  out.reserve(body.size() + 512);
  out += headerLine("Mime-Version", "1.0");
  out += headerLine("Date", formatMailDate(date));
  out += headerLine("From", addressValue("From", message.from));
  out += headerLine("To", addressValue("To", message.to));
  out += headerLine("Subject", unstructuredValue("Subject", message.subject));
  out += headerLine("Content-Type", "text/html; charset=UTF-8");
  out += headerLine("Content-Transfer-Encoding", "quoted-printable");
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace mail
