#pragma once
// Routes the plain HTTP port of the stand-ins: "/checkout/<id>" to the
// checkout page, "/mail..." to the caught mail, "/storing" to the outage
// switch, "/" to "/mail", the rest 404.
#include <boost/asio/awaitable.hpp>

#include "standins/internal/http_plumbing.hpp"
#include "standins/world.hpp"

namespace standins {

boost::asio::awaitable<Response> handleCheckoutPort(World& world, const Request& request);

}  // namespace standins
