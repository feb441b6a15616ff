#include "mail/envelope.hpp"

#include "mail/address.hpp"
#include "mail/quoted_text.hpp"

#include <algorithm>

namespace mail {
namespace {

bool addressOf(const std::string& text, std::string& out, std::string& error) {
  AddressResult parsed = parseAddress(text);
  if (!parsed.ok()) {
    error = "invalid address " + quotedText(text) + ": " + parsed.error;
    return false;
  }
  out = parsed.value.address;
  return true;
}

}  // namespace

EnvelopeResult envelopeOf(const Message& message) {
  EnvelopeResult result;
  if (!addressOf(message.from, result.value.sender, result.error)) return result;
  std::vector<const std::string*> recipients{&message.to};
  for (const std::string& bcc : message.bcc) recipients.push_back(&bcc);
  for (const std::string* text : recipients) {
    std::string address;
    if (!addressOf(*text, address, result.error)) return result;
    auto& list = result.value.recipients;
    if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
  }
  return result;
}

}  // namespace mail
