// The provider's payment JSON and the amount text sent to it. Properties: any
// answer body decodes to a payment or a failure text, never an exception; a
// decoded payment, encoded again, decodes the same; an amount's text is two
// decimals that read back as the same cents.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mollie/payment_json.hpp"
#include "property.hpp"

namespace {

void checkDecode(std::string_view body) {
  mollie::PaymentResult result = base::fail(std::string("not decoded"));
  try {
    result = mollie::decodePayment(body);
  } catch (...) {
    fuzz::require(false, "decoding a payment threw", body);
  }
  if (!result) {
    fuzz::require(!result.error().empty(), "a failure has a text");
    return;
  }
  const mollie::Payment& payment = result.value();
  nlohmann::json json = {{"id", payment.ID}, {"status", payment.Status}};
  if (!payment.CheckoutURL.empty()) json["_links"] = {{"checkout", {{"href", payment.CheckoutURL}}}};
  const mollie::PaymentResult again = mollie::decodePayment(json.dump());
  fuzz::require(again && again.value().ID == payment.ID && again.value().Status == payment.Status &&
                    again.value().CheckoutURL == payment.CheckoutURL,
                "a payment encoded again decodes the same", json.dump());
}

void checkAmount(const std::uint8_t* data, std::size_t size) {
  std::int64_t cents = 0;
  std::memcpy(&cents, data, std::min(size, sizeof cents));
  const std::string text = mollie::formatAmountValue(cents);
  const std::size_t dot = text.find('.');
  fuzz::require(dot != std::string::npos && dot + 3 == text.size(), "two decimals", text);
  std::string digits = text.substr(0, dot) + text.substr(dot + 1);
  errno = 0;
  const long long back = std::strtoll(digits.c_str(), nullptr, 10);
  fuzz::require(errno == 0 && back == cents, "the amount text reads back as the cents", text);
}

}  // namespace

// The first byte picks a body to decode or an amount to format.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    checkDecode(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  } else {
    checkAmount(data + 1, size - 1);
  }
  return 0;
}
