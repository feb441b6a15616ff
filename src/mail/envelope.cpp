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
    if (std::find(list.begin(), list.end(), address.value()) == list.end()) {
      list.push_back(std::move(address).value());
    }
  }
  return envelope;
}

}  // namespace mail
