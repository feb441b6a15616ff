#pragma once
// The webhook call the provider makes after a status change.
#include <boost/asio/awaitable.hpp>
#include <string>

namespace standins {

// Posts "id=<payment id>" to the http:// or https:// address `url` on the
// calling coroutine's executor (over https trusting only the CA in `caFile`) and
// returns what came of it, for the log: "answered <status>", "failed: <reason>"
// or "not called: ..." for other addresses. Never throws for a failed call.
boost::asio::awaitable<std::string> callWebhook(const std::string& url, const std::string& paymentId,
                                                const std::string& caFile);

}  // namespace standins
