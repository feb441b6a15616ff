#pragma once
#include <string_view>

namespace web {

// The reason phrase of an HTTP status ("Found", "Moved Permanently"); empty text
// for a code without one.
std::string_view statusText(int status);

}  // namespace web
