#pragma once
// Start-up of the payments client.
#include <memory>
#include <string_view>

#include "mollie/client.hpp"

namespace mollie {

// The environment variable the client takes its token from.
inline constexpr const char* kTokenVariable = "MOLLIE_API_TOKEN";

// Puts `token` into the process environment as MOLLIE_API_TOKEN, replacing any
// value the process started with (a failure to do so is ignored), then creates
// the client with the token read back from there. Runs during start-up, before
// other threads read the environment. Throws base::StartupError when the client
// cannot be created; the message never contains the token.
std::unique_ptr<Client> initMollie(std::string_view token, bool testing,
                                   ClientOptions options = {});

}  // namespace mollie
