#include "mollie/payment_json.hpp"

#include <fmt/format.h>
#include <strings.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace mollie {
namespace {

// Ordered: members are written in the order they are added, and of several
// members read that differ only in letter case, the last one wins.
using json = nlohmann::ordered_json;
// Reading a member: nothing, or why the resource is not a payment.
using Status = base::Status<std::string>;

constexpr std::string_view kCurrency = "EUR";
constexpr std::int64_t kCentsPerEuro = 100;

// A text member of the resource itself: left out when empty.
void addMember(json& object, const char* name, std::string value) {
  if (!value.empty()) object[name] = std::move(value);
}

// Calls `use` for every member of `object` named `name` in any letter case, in document order.
void forEachMember(const json& object, std::string_view name,
                   const std::function<void(const json&)>& use) {
  for (const auto& [key, value] : object.items()) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      use(value);
    }
  }
}

std::string typeError(const json& value, std::string_view path, std::string_view wanted) {
  return fmt::format("json: member \"{}\" is {}, not {}", path, value.type_name(), wanted);
}

// Reads the string members called `name` of `object` into `target`; a null leaves it unchanged.
Status readString(const json& object, std::string_view name, std::string_view path,
                  std::string& target) {
  Status status;
  forEachMember(object, name, [&](const json& value) {
    if (value.is_string()) {
      target = value.get<std::string>();
    } else if (!value.is_null() && status) {
      status = base::fail(typeError(value, path, "string"));
    }
  });
  return status;
}

// Calls `read` with the object members called `name`, stopping at the first error.
Status readObject(const json& object, std::string_view name, std::string_view path,
                  const std::function<Status(const json&)>& read) {
  Status status;
  forEachMember(object, name, [&](const json& value) {
    if (!status || value.is_null()) return;
    if (!value.is_object()) {
      status = base::fail(typeError(value, path, "object"));
    } else {
      status = read(value);
    }
  });
  return status;
}

Status readPayment(const json& resource, Payment& payment) {
  if (Status read = readString(resource, "id", "id", payment.ID); !read) return read;
  if (Status read = readString(resource, "status", "status", payment.Status); !read) return read;
  return readObject(resource, "_links", "_links", [&](const json& links) {
    return readObject(links, "checkout", "_links.checkout", [&](const json& checkout) {
      return readString(checkout, "href", "_links.checkout.href", payment.CheckoutURL);
    });
  });
}

}  // namespace

std::string formatAmountValue(std::int64_t cents) {
  // Unsigned arithmetic keeps the most negative amount exact.
  const bool negative = cents < 0;
  const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(cents)
                                           : static_cast<std::uint64_t>(cents);
  return fmt::format("{}{}.{:02}", negative ? "-" : "", magnitude / kCentsPerEuro,
                     magnitude % kCentsPerEuro);
}

std::string paymentDescription(std::int64_t itemCount) {
  return fmt::format("Mirel Dassveld - Sola Mira! | CD x {} + verzendkosten", itemCount);
}

std::string createPaymentBody(const PaymentRequest& request) {
  json body;
  body["amount"] = {{"currency", kCurrency}, {"value", formatAmountValue(request.TotalCents)}};
  addMember(body, "description", paymentDescription(request.ItemCount));
  addMember(body, "redirectUrl", fmt::format("{}/{}", request.RedirectURL, request.OrderID));
  addMember(body, "webhookUrl", request.WebhookURL);
  addMember(body, "method", std::string(kIdeal));
  body["metadata"] = {{"preorderID", request.OrderID}};
  // A setting that is not UTF-8 must not fail the order: its bad bytes go out
  // as U+FFFD.
  return body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

PaymentResult decodePayment(std::string_view body) {
  json resource;
  try {
    resource = json::parse(body);
  } catch (const json::exception& e) {
    // Not only syntax: a number too large for any type is refused the same way.
    return base::fail(std::string(e.what()));
  }
  if (!resource.is_object()) {
    return base::fail(
        fmt::format("json: the payment resource is {}, not object", resource.type_name()));
  }
  Payment payment;
  if (Status read = readPayment(resource, payment); !read) return base::fail(read.error());
  // A payment without an id could never be matched to its webhook calls.
  if (payment.ID.empty()) return base::fail(std::string("json: the payment resource has no id"));
  return payment;
}

}  // namespace mollie
