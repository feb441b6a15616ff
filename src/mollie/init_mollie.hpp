#pragma once
// Start-up of the payments client.
#include <memory>
#include <string_view>

#include "mollie/client.hpp"

namespace mollie {

// The environment variable that holds the payments token once the client is made.
inline constexpr const char* kTokenVariable = "MOLLIE_API_TOKEN";

// Puts `token` into the process environment as MOLLIE_API_TOKEN, replacing any
// value the process started with (a failure to do so is ignored), and creates
// the client with `token`. Runs during start-up, before other threads read the
// environment. Throws base::StartupError when the client cannot be created; the
// message never contains the token.
std::unique_ptr<Client> initMollie(std::string_view token, bool testing,
                                   ClientOptions options = {});

}  // namespace mollie
