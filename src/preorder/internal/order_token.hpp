#pragma once
// The one-time token of a summary form: 128 random bits as 32 lower-case hex
// digits. Only its holder (the buyer's browser) can name it, so a second
// submission of the same form can be told from a new order.
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace preorder {

// A new token, or the random source's error.
base::Result<std::string, std::error_code> newOrderToken();

// Whether `text` has the form of a token; anything else is not looked up.
bool isOrderToken(std::string_view text);

}  // namespace preorder
