#pragma once
// The pages of caught mail: the list (`rest` empty), one mail ("<n>"), its
// source ("<n>/bron") and its HTML body ("<n>/inhoud", sandboxed by a
// Content-Security-Policy). Mails are numbered from 1, oldest first; an
// unknown number gets 404. A POST to "weigeren" switches the catcher between
// taking and refusing mail. Nothing is thrown.
#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "standins/internal/http_plumbing.hpp"
#include "standins/world.hpp"

namespace standins {

boost::asio::awaitable<Response> handleMail(World& world, const Request& request, std::string_view rest);

}  // namespace standins
