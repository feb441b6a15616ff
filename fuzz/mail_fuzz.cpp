// The mail address parser and SMTP reply lines. Properties: a parsed address
// holds no control byte (none can reach a mail header or an SMTP command), and
// formatted again it parses as the same name and address; a reply line's code
// is three digits, read back from the line's start.
#include <cstdint>
#include <map>
#include <string>

#include "mail/address.hpp"
#include "mail/smtp_reply.hpp"
#include "property.hpp"

namespace {

// A tab is white space a quoted string may hold; it ends neither a header nor
// an SMTP command, so it is the one control byte let through here.
bool hasControlByte(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  }
  return false;
}

void checkAddress(std::string_view text) {
  const mail::AddressResult parsed = mail::parseAddress(text);
  if (!parsed.ok()) return;
  fuzz::require(!hasControlByte(parsed.value().address) && !hasControlByte(parsed.value().name),
                "a parsed address holds no control byte", text);
  fuzz::require(!parsed.value().address.empty(), "a parsed address is not empty", text);
  const std::string formatted = mail::formatAddress(parsed.value().name, parsed.value().address);
  const mail::AddressResult again = mail::parseAddress(formatted);
  fuzz::require(again.ok(), "a formatted address parses", formatted);
  fuzz::require(again.value().name == parsed.value().name && again.value().address == parsed.value().address,
                "a formatted address parses as itself", formatted);
}

void checkReplies(std::string_view text) {
  mail::SmtpReply reply;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::optional<mail::ReplyLine> parsed = mail::parseReplyLine(line);
    if (!parsed) continue;
    fuzz::require(parsed->code >= 0 && parsed->code <= 999, "a reply code has three digits");
    fuzz::require(line.substr(0, 3) == std::to_string(parsed->code + 1000).substr(1), "the code is the line's start",
                  line);
    if (reply.lines.empty()) reply.code = parsed->code;
    reply.lines.push_back(parsed->text);
  }
  for (const auto& [keyword, parameters] : mail::parseExtensions(reply)) {
    for (char c : keyword) fuzz::require(!(c >= 'a' && c <= 'z'), "extension keywords are upper-case", keyword);
  }
}

}  // namespace

// The first byte picks address or replies.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    checkAddress(text);
  } else {
    checkReplies(text);
  }
  return 0;
}
