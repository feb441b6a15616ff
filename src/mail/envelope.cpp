/*
 * Prepares a message for sending: envelopeOf reads the bare addresses it is from and goes to, and
 * dotStuff rewrites its text so that the closing dot line cannot occur earlier. The two are
 * independent and keep no state.
 */
#include "mail/internal/envelope.hpp"

#include "mail/address.hpp"
#include "base/ascii.hpp"

#include <algorithm>

namespace mail {
namespace {

// The address part of `text`, or why it is none, naming the text.
base::Result<std::string, std::string> addressOf(const std::string& text) {
  AddressResult parsed = parseAddress(text);
  if (!parsed) return base::fail("invalid address " + base::quotedText(text) + ": " + parsed.error());
  return std::move(parsed).value().address;
}

}  // namespace

EnvelopeResult envelopeOf(const Message& message) {
  base::Result<std::string, std::string> sender = addressOf(message.from);
  if (!sender) return base::fail(sender.error());
  Envelope envelope{std::move(sender).value(), {}};
  std::vector<const std::string*> recipients{&message.to};
  for (const std::string& bcc : message.bcc) recipients.push_back(&bcc);
  for (const std::string* text : recipients) {
    base::Result<std::string, std::string> address = addressOf(*text);
    if (!address) return base::fail(address.error());
    auto& list = envelope.recipients;
    // Compared byte for byte, so addresses that differ in case both stay; a repeated one keeps its
    // first place.
    if (std::find(list.begin(), list.end(), address.value()) == list.end()) {
      list.push_back(std::move(address).value());
    }
  }
  return envelope;
}

std::string dotStuff(std::string_view message) {
  std::string out;
  out.reserve(message.size() + message.size() / 64 + 8);
  bool lineStart = true;
  for (std::size_t i = 0; i < message.size(); ++i) {
    char c = message[i];
    if (lineStart && c == '.') out += '.';
    lineStart = false;
    // A CR before LF is dropped because the LF writes both; a lone CR or LF also becomes CR LF.
    // "a\r\n.b" gives the lines "a", "..b" and the closing ".".
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      out += "\r\n";
      lineStart = true;
      continue;
    }
    out += c;
  }
  if (!lineStart) out += "\r\n";
  out += ".\r\n";
  return out;
}

}  // namespace mail
