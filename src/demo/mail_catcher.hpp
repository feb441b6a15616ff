#pragma once
// The mail catcher: just enough SMTP for a submitting client, no TLS, no login.
// Every accepted message goes into `world.mails`. The coroutine ends on QUIT,
// or with an exception when the peer goes away or a line grows too long; the
// caller spawns it detached.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "demo/world.hpp"

namespace demo {

boost::asio::awaitable<void> serveSmtp(boost::asio::ip::tcp::socket socket, World& world);

}  // namespace demo
