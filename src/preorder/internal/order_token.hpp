#pragma once
// The one-time token of a summary form: 128 random bits as 32 lower-case hex
// digits. Only its holder (the buyer's browser) can name it, so a second
// submission of the same form can be told from a new order.
#include <optional>
#include <string>
#include <string_view>

namespace preorder {

// A new token, or nullopt when the random source fails.
std::optional<std::string> newOrderToken();

// Whether `text` has the form of a token; anything else is not looked up.
bool isOrderToken(std::string_view text);

}  // namespace preorder
