/*
 * Builds the pages that show caught mail and flips the catcher between taking and refusing it.
 * handleMail is the entry: it acts on a posted switch first, then takes its own list of the mails
 * and picks a view by number and suffix. The helpers above it only build strings from their
 * arguments. Mail text is escaped where it enters the port's own pages; the source and HTML views
 * send it unescaped.
 */
#include "standins/internal/checkout_port.hpp"

#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "base/time_format.hpp"
#include "standins/internal/mail_text.hpp"
#include "web/url.hpp"

namespace standins {
namespace {

// Shared by the form's action and handleMail's route, which must agree. Only a POST is the switch;
// a GET of this word fails the number parse and gets 404.
constexpr std::string_view kRefuseSwitch = "weigeren";
// While refusing, the catcher turns every recipient down as a mail server that is
// out of order does, so that the site's later attempts can be watched.
constexpr const char* kRefusal = "451 The demo catcher takes no mail at the moment";

std::string refuseSwitch(bool refusing) {
  return std::string("<form method=\"post\" action=\"/mail/") + std::string(kRefuseSwitch) + "\"><p>" +
         (refusing ? "De catcher <strong>weigert</strong> nu alle mail; de site probeert het later opnieuw. "
                     "<button>Weer aannemen</button>"
                   : "De catcher neemt alle mail aan. <button>Mail weigeren</button>") +
         "</p></form>\n";
}

std::string mailListContent(const std::vector<ReceivedMail>& mails, bool refusing) {
  std::string rows;
  // Counts down so the newest mail comes first, while each link keeps the number counted from the
  // oldest: three mails give links 3, 2, 1. The test precedes the decrement, so an empty list
  // skips the loop.
  for (std::size_t i = mails.size(); i-- > 0;) {
    MailParts parts = splitMail(mails[i].data);
    std::string recipients;
    for (const std::string& r : mails[i].recipients) recipients += (recipients.empty() ? "" : ", ") + r;
    rows += "<tr class=\"mail\"><td>" + web::htmlEscape(base::logTimestamp(mails[i].receivedAt)) + "</td><td>" +
            web::htmlEscape(recipients) + "</td><td><a href=\"/mail/" + std::to_string(i + 1) + "\">" +
            web::htmlEscape(headerValue(parts.head, "Subject")) + "</a></td></tr>\n";
  }
  if (rows.empty()) rows = "<tr><td colspan=\"3\" class=\"muted\">Nog geen mail ontvangen.</td></tr>\n";
  return "<h1>Ontvangen mail</h1>\n<p class=\"muted\">Alles wat de site over SMTP verstuurt, komt hier "
         "binnen in plaats van bij de ontvangers.</p>\n" + refuseSwitch(refusing) + "<table>\n<tr><th>Ontvangen</th><th>Ontvangers "
         "(envelop)</th><th>Onderwerp</th></tr>\n" + rows + "</table>";
}

// The mail's HTML stays out of this page: the frame fetches it from the "inhoud" view as a
// separate document. The "Envelop" row holds the SMTP recipients, which may differ from the To
// header.
std::string mailContent(const ReceivedMail& mail, std::size_t number) {
  MailParts parts = splitMail(mail.data);
  std::string recipients;
  for (const std::string& r : mail.recipients) recipients += (recipients.empty() ? "" : ", ") + r;
  std::string table;
  for (const char* name : {"From", "To", "Subject", "Date"}) {
    table += std::string("<tr><th>") + name + "</th><td>" + web::htmlEscape(headerValue(parts.head, name)) + "</td></tr>\n";
  }
  table += "<tr><th>Envelop</th><td id=\"recipients\">" + web::htmlEscape(recipients) + "</td></tr>\n";
  std::string n = std::to_string(number);
  return "<p><a href=\"/mail\">← Alle mail</a> · <a href=\"/mail/" + n + "/bron\">Bron</a></p>\n<h1>Mail " + n +
         "</h1>\n<table>\n" + table + "</table>\n<p></p>\n<iframe title=\"Inhoud\" sandbox src=\"/mail/" + n +
         "/inhoud\"></iframe>";
}

}  // namespace

boost::asio::awaitable<Response> handleMail(World& world, const Request& request, std::string_view rest) {
  if (rest == kRefuseSwitch && request.method() == http::verb::post) {
    bool refusing = world.mails.refuses(SmtpStep::kRcptTo);
    world.mails.setRefusals(refusing ? std::map<SmtpStep, std::string>{}
                                     : std::map<SmtpStep, std::string>{{SmtpStep::kRcptTo, kRefusal}});
    // The redirect makes the browser fetch the list with GET, so reloading it does not flip the
    // switch again.
    co_return seeOther(request, "/mail");
  }
  std::vector<ReceivedMail> mails = world.mails.mails();
  if (rest.empty()) {
    co_return answer(request, http::status::ok, "text/html; charset=utf-8",
                     page("Mail · demo", mailListContent(mails, world.mails.refuses(SmtpStep::kRcptTo))));
  }
  // "3/bron" gives number "3" and view "bron". "3" and "3/" give an empty view, which, like an
  // unknown one, ends at the mail's own page.
  std::string_view number = rest.substr(0, rest.find('/'));
  std::string_view view = number.size() < rest.size() ? rest.substr(number.size() + 1) : std::string_view();
  std::size_t index = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
  // All of the number must parse: "3x" stops early, while "" and "-1" report an error. Zero is
  // refused because index - 1 below would wrap.
  if (error != std::errc() || end != number.data() + number.size() || index == 0 || index > mails.size()) {
    co_return answer(request, http::status::not_found, "text/html; charset=utf-8", page("Mail · demo", "<h1>Geen mail met dit nummer</h1>"));
  }
  const ReceivedMail& mail = mails[index - 1];
  if (view == "bron") co_return answer(request, http::status::ok, "text/plain; charset=utf-8", mail.data);
  if (view == "inhoud") {
    Response body = answer(request, http::status::ok, "text/html; charset=utf-8",
                           htmlBodyOf(mail.data));
    // The mail's HTML is shown as it is, but may run nothing and load nothing.
    body.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src data:");
    co_return body;
  }
  co_return answer(request, http::status::ok, "text/html; charset=utf-8", page("Mail · demo", mailContent(mail, index)));
}

}  // namespace standins
