#pragma once
// The parts of a Content-Type header value.
#include <string>
#include <string_view>

namespace web {

// The media type without parameters, trimmed and in lower case ("" when absent).
std::string mediaTypeOf(std::string_view contentType);

// The value of parameter `name` (matched in any letter case, quotes removed), or
// empty text when the parameter is absent.
std::string mediaParameter(std::string_view contentType, std::string_view name);

}  // namespace web
