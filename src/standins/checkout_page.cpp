#include "standins/internal/checkout_page.hpp"

#include <optional>
#include <tuple>

#include "base/output.hpp"
#include "standins/internal/page.hpp"
#include "standins/internal/webhook.hpp"
#include "web/url.hpp"

namespace standins {
namespace {

constexpr const char* kDemoNotice =
    "<p class=\"demo\">Demo-betaalomgeving op deze computer: er wordt geen geld afgeschreven.</p>";

// "32.50" as a Dutch shop writes it: "€ 32,50".
std::string dutchEuros(std::string value) {
  for (char& c : value) {
    if (c == '.') c = ',';
  }
  return "€ " + value;
}

// The chosen outcome from the posted form; empty when absent.
std::string chosenOutcome(std::string_view body) {
  // A form that does not decode names no outcome: the page asks again.
  web::FormValues values;
  std::ignore = web::parseUrlEncoded(body, values);
  const std::string* outcome = web::findValue(values, "uitkomst");
  return outcome ? *outcome : std::string();
}

Response checkoutPage(const Request& request, const PaymentSummary& payment) {
  std::string content = std::string(kDemoNotice) + "<h1>iDEAL-betaling</h1>\n<p class=\"amount\">" +
                        web::htmlEscape(dutchEuros(payment.amountValue)) + "</p>\n<p class=\"muted\">" +
                        web::htmlEscape(payment.description) + "</p>\n<p>Betaling <code>" +
                        web::htmlEscape(payment.id) + "</code>, status <strong id=\"status\">" +
                        web::htmlEscape(payment.status) + "</strong></p>\n" +
                        "<form method=\"post\" action=\"/checkout/" + web::htmlEscape(payment.id) + "\">\n"
                        "<button class=\"pay\" name=\"uitkomst\" value=\"paid\">Betalen</button>\n"
                        "<button class=\"cancel\" name=\"uitkomst\" value=\"canceled\">Annuleren</button>\n"
                        "</form>";
  return answer(request, http::status::ok, "text/html; charset=utf-8", page("Betalen · demo", content));
}

}  // namespace

boost::asio::awaitable<Response> handleCheckout(World& world, const Request& request, const std::string& id) {
  std::optional<PaymentSummary> payment = world.payments.payment(id);
  if (!payment) {
    co_return answer(request, http::status::not_found, "text/html; charset=utf-8",
                     page("Onbekende betaling", "<h1>Deze betaling bestaat niet</h1>"));
  }
  if (request.method() != http::verb::post) co_return checkoutPage(request, *payment);
  std::string outcome = chosenOutcome(request.body());
  if (outcome != "paid" && outcome != "canceled") {
    co_return answer(request, http::status::bad_request, "text/plain; charset=utf-8", "unknown choice\n");
  }
  world.payments.setStatus(id, outcome);
  if (!payment->webhookUrl.empty()) {
    std::string result = co_await callWebhook(payment->webhookUrl, id, world.caFile);
    base::logf("demo: payment {} is {}; webhook {}", id, outcome, result);
  }
  co_return seeOther(request, payment->redirectUrl);
}

}  // namespace standins
