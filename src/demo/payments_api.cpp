/*
 * Answers payment creations and look-ups with HAL JSON. handleApi checks the token first and then
 * matches method and path. A creation passes through paymentFromRequest into the shared payment
 * book, a look-up reads from that book, and resourceOf renders the result of both. Refusals are
 * built by apiError.
 */
#include "demo/payments_api.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "base/output.hpp"

namespace demo {
namespace {

nlohmann::ordered_json resourceOf(const DemoPayment& p, const Addresses& addresses) {
  nlohmann::ordered_json resource = {
      {"resource", "payment"},
      {"id", p.id},
      {"mode", "test"},
      {"status", p.status},
      {"amount", {{"currency", "EUR"}, {"value", p.amountValue}}},
      {"description", p.description},
      {"method", "ideal"},
      {"metadata", p.metadata},
      {"redirectUrl", p.redirectUrl},
  };
  // Without a webhook the member is left out altogether, not sent as an empty string.
  if (!p.webhookUrl.empty()) resource["webhookUrl"] = p.webhookUrl;
  resource["_links"] = {
      {"self", {{"href", addresses.api + "v2/payments/" + p.id}, {"type", "application/hal+json"}}},
      {"checkout", {{"href", addresses.checkout + "checkout/" + p.id}, {"type", "text/html"}}},
  };
  return resource;
}

Response apiError(const Request& request, http::status status, std::string detail) {
  nlohmann::ordered_json body = {{"status", static_cast<int>(status)},
                                 {"title", std::string(http::obsolete_reason(status))},
                                 {"detail", std::move(detail)}};
  return answer(request, status, "application/hal+json", body.dump());
}

// The members the shop sends; a request without them is refused as the provider does.
std::optional<DemoPayment> paymentFromRequest(const std::string& body) {
  // The false turns off parse exceptions: malformed text yields a discarded value, which is no
  // object and is refused by the next check.
  nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains("amount") || !json["amount"].is_object()) return std::nullopt;
  const nlohmann::json& amount = json["amount"];
  // The value has to be a JSON string: "15.00" is accepted, the number 15.0 is not.
  if (amount.value("currency", "") != "EUR" || !amount.contains("value") || !amount["value"].is_string()) {
    return std::nullopt;
  }
  DemoPayment payment;
  payment.amountValue = amount["value"];
  payment.description = json.value("description", "");
  payment.redirectUrl = json.value("redirectUrl", "");
  payment.webhookUrl = json.value("webhookUrl", "");
  payment.metadata = json.value("metadata", nlohmann::json::object());
  // A missing member was read as "" above, so missing and empty are refused alike. The webhook may
  // stay empty.
  if (payment.description.empty() || payment.redirectUrl.empty()) return std::nullopt;
  return payment;
}

}  // namespace

boost::asio::awaitable<Response> handleApi(World& world, const Request& request) {
  // A request without the header reads as an empty value and fails here too. Since this comes
  // first, a caller without the token cannot use up the pending refusal.
  if (request[http::field::authorization] != std::string("Bearer ") + kDemoToken) {
    co_return apiError(request, http::status::unauthorized, "Missing authentication, or failed to authenticate");
  }
  std::string target(request.target());
  constexpr std::string_view kPayments = "/v2/payments";
  if (request.method() == http::verb::post && target == kPayments) {
    // exchange reads and clears the flag in one step, so of two simultaneous creations only one is
    // refused. It runs before the body is looked at, so an incomplete request uses up the refusal
    // as well.
    if (world.refuseNextPayment.exchange(false)) {
      base::logf("demo: payment refused, as the outage page asked");
      co_return apiError(request, http::status::service_unavailable, "The stand-in provider is down for this one payment");
    }
    std::optional<DemoPayment> payment = paymentFromRequest(request.body());
    if (!payment) co_return apiError(request, http::status::unprocessable_entity, "The payment request is incomplete");
    // The id exists only in the returned copy, so the answer is built from that and not from the
    // moved-from payment.
    DemoPayment created = world.payments.add(std::move(*payment));
    base::logf("demo: payment {} created for {} euro", created.id, created.amountValue);
    co_return answer(request, http::status::created, "application/hal+json",
                     resourceOf(created, world.addresses).dump());
  }
  // The prefix is 12 characters and the slash one more, so "/v2/payments/tr_demo1" is cut at 13
  // and leaves "tr_demo1".
  if (request.method() == http::verb::get && target.starts_with(std::string(kPayments) + "/")) {
    std::optional<DemoPayment> payment = world.payments.find(target.substr(kPayments.size() + 1));
    if (!payment) co_return apiError(request, http::status::not_found, "No payment exists with token " + target);
    co_return answer(request, http::status::ok, "application/hal+json",
                     resourceOf(*payment, world.addresses).dump());
  }
  co_return apiError(request, http::status::not_found, "Unknown endpoint");
}

}  // namespace demo
