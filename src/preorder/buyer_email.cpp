/*
 * Checks a buyer's email address and returns the text of the first fault found, or an empty view
 * when it passes.
 */
#include "preorder/internal/buyer_email.hpp"

#include "mail/address.hpp"
#include "preorder/internal/messages.hpp"

namespace preorder {

std::string_view emailFault(std::string_view email) {
  if (email.size() > kMaxEmailBytes) return kEmailTooLong;
  if (email.starts_with('"')) return kEmailQuoted;
  mail::AddressResult parsed = mail::parseAddress(email);
  // Comparing with the input refuses text that parses but holds more than the bare address.
  if (!parsed || parsed.value().address != email) return kEmailMalformed;
  // The index of the last '@' equals the byte length of the local part.
  if (email.rfind('@') > kMaxLocalPartBytes) return kEmailTooLong;
  return {};
}

}  // namespace preorder
