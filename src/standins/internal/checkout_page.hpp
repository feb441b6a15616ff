#pragma once
// The provider's checkout page for one payment. GET shows it; POST with
// "uitkomst" = "paid", "canceled", "failed" or "expired" sets the payment's
// status (what the buyer or the provider would bring about), calls the
// webhook the payment names and sends the browser to its return address.
// Unknown payments get 404, other choices 400; nothing is thrown.
#include <boost/asio/awaitable.hpp>
#include <string>

#include "standins/internal/http_plumbing.hpp"
#include "standins/world.hpp"

namespace standins {

boost::asio::awaitable<Response> handleCheckout(World& world, const Request& request, const std::string& id);

}  // namespace standins
