#pragma once
// The frame of the stand-ins' own pages (checkout, caught mail): one style, Dutch.
#include <string>
#include <string_view>

namespace standins {

// A whole HTML document; `title` is escaped, `content` is HTML and goes in as it is.
std::string page(std::string_view title, std::string_view content);

}  // namespace standins
