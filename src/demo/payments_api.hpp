#pragma once
// The payments API stand-in: creates payments (POST /v2/payments) and shows
// them (GET /v2/payments/<id>) in the provider's JSON form, for the holder of
// kDemoToken only. Errors are answered as the provider does, never thrown.
// While World::refuseNextPayment is set, the next creation gets 503 and clears it.
#include <boost/asio/awaitable.hpp>

#include "demo/http_plumbing.hpp"
#include "demo/world.hpp"

namespace demo {

boost::asio::awaitable<Response> handleApi(World& world, const Request& request);

}  // namespace demo
