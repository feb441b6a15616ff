#pragma once
// JSON string literals as the provider's request bodies carry them.
#include <string>
#include <string_view>

namespace mollie {

// Appends `text` as a JSON string literal, quotes included: '"' and '\' and
// control characters escaped (\b \f \n \r \t, others as \u00xx), U+2028 and
// U+2029 as \u2028 and \u2029, bytes that are not UTF-8 as \ufffd; '<', '>'
// and '&' are written as themselves.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace mollie
