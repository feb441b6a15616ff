#pragma once
// Outside text inside error messages.
#include <string>
#include <string_view>

namespace mail {

// `text` in double quotes, with `"` and `\` escaped and control and non-ASCII bytes
// written as \r, \n, \t or \xNN, so that an error text stays on one log line.
std::string quotedText(std::string_view text);

}  // namespace mail
