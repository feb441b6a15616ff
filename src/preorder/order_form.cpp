/*
 * Decides whether an order may go on, and if not, with which message and which faults per field.
 * orderRefusal checks the count, then blank fields, then the form of the email, and stops at the
 * first of these stages that fails. The stock is not part of it: stockRefusal judges that
 * separately, from figures the caller has loaded.
 */
#include "preorder/internal/order_form.hpp"

#include "mail/address.hpp"
#include "preorder/money.hpp"

#include <fmt/format.h>

namespace preorder {
namespace {

static_assert(kMaxCopies == 100, "kTooManyCopies names the limit in words");

// Blanks alone are no name, street or town to send a CD to.
bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

Refusal countRefusal(std::int64_t count) {
  if (count < kMinCopies) return {kTooFewCopies, {{kCountField, kTooFewCopies}}};
  if (count > kMaxCopies) return {kTooManyCopies, {{kCountField, kTooManyCopies}}};
  return {};
}

Refusal stockRefusal(bool forSale, std::optional<std::int64_t> left, std::int64_t count) {
  if (!forSale) return {kNotForSale, {{kCountField, kNotForSale}}};
  // No stock figure means no limit. A count of 0 passes here even with nothing left, so
  // countRefusal has to come first.
  if (!left || count <= *left) return {};
  if (*left <= 0) return {kSoldOut, {{kCountField, kSoldOut}}};
  // The message stays general while the fault at the count field gives the number: 5 asked with 3
  // left puts the 3 into kSomeLeft.
  std::string fewer = *left == 1 ? std::string(kOneLeft) : fmt::format(kSomeLeft, *left);
  return {kTooFewLeft, {{kCountField, std::move(fewer)}}};
}

Refusal orderRefusal(const OrderForm& form) {
  Refusal refusal = countRefusal(form.count);
  if (refusal.refused()) return refusal;
  const struct {
    std::string_view field;
    const std::string& value;
    std::string_view missing;
  } required[] = {{"name", form.name, kNameMissing},
                  {"email", form.email, kEmailMissing},
                  {"address", form.address, kAddressMissing},
                  {"postcode", form.postcode, kPostcodeMissing},
                  {"city", form.city, kCityMissing}};
  for (const auto& field : required) {
    // Blank fields are all collected before returning, so the buyer sees every gap in one answer.
    if (isBlank(field.value)) refusal.faults.push_back({field.field, std::string(field.missing)});
  }
  if (!refusal.faults.empty()) {
    refusal.message = kAllFieldsRequired;
    return refusal;
  }
  if (std::string_view fault = emailFault(form.email); !fault.empty()) {
    return {kEmailUnusable, {{"email", std::string(fault)}}};
  }
  return refusal;
}

std::string_view emailFault(std::string_view email) {
  if (email.size() > kMaxEmailBytes) return kEmailTooLong;
  if (email.starts_with('"')) return kEmailQuoted;
  mail::AddressResult parsed = mail::parseAddress(email);
  // Text that parses to an address other than itself is refused too, so only a bare address gets
  // through.
  if (!parsed || parsed.value().address != email) return kEmailMalformed;
  // The index of the last "@" equals the number of bytes before it, which is the length of the
  // local part.
  if (email.rfind('@') > kMaxLocalPartBytes) return kEmailTooLong;
  return {};
}

}  // namespace preorder
