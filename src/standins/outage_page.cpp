#include "standins/internal/outage_page.hpp"

#include "standins/internal/page.hpp"

namespace standins {

Response handleOutage(World& world, const Request& request) {
  // Done before the flag is read below, so the page that answers the POST already shows the
  // outage. Pressing twice still refuses one payment.
  if (request.method() == http::verb::post) world.payments.refuseNextPayment();
  std::string state = world.payments.refusesNextPayment()
                          ? "<p id=\"state\">De volgende betaling die de site aanvraagt, mislukt. Bestel nu op de site "
                            "om de foutpagina van de winkel te zien.</p>"
                          : "<p id=\"state\">De betaaldienst werkt gewoon.</p>";
  std::string content =
      "<h1>Storing nabootsen</h1>\n<p class=\"muted\">Zo zie je wat een koper ziet als de betaaldienst even "
      "onbereikbaar is.</p>\n" + state +
      "\n<form method=\"post\" action=\"/storing\">\n"
      "<button class=\"pay\">Volgende betaling laten mislukken</button>\n</form>";
  return answer(request, http::status::ok, "text/html; charset=utf-8", page("Storing · demo", content));
}

}  // namespace standins
