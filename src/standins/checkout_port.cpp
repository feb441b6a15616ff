/*
 * Chooses a handler by comparing the request's path with fixed texts; the first match wins. The
 * method is not looked at here but left to the handlers.
 */
#include "standins/internal/checkout_port.hpp"

#include <string>
#include <string_view>

#include "standins/internal/checkout_page.hpp"
#include "standins/internal/mail_pages.hpp"
#include "standins/internal/outage_page.hpp"

namespace standins {

boost::asio::awaitable<Response> handleCheckoutPort(World& world, const Request& request) {
  std::string_view target = request.target();
  // Without a '?' find returns npos and the whole target is kept.
  target = target.substr(0, target.find('?'));
  // 10 is the length of "/checkout/", so "/checkout/abc" yields the id "abc".
  if (target.starts_with("/checkout/")) co_return co_await handleCheckout(world, request, std::string(target.substr(10)));
  if (target == "/mail" || target == "/mail/") co_return co_await handleMail(world, request, {});
  // 6 is the length of "/mail/": "/mail/3/bron" passes on "3/bron".
  if (target.starts_with("/mail/")) co_return co_await handleMail(world, request, target.substr(6));
  if (target == "/storing") co_return handleOutage(world, request);
  if (target == "/") co_return seeOther(request, "/mail");
  co_return answer(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n");
}

}  // namespace standins
