#pragma once
// The DATA form of a message (RFC 5321, section 4.5.2).
#include <string>
#include <string_view>

namespace mail {

// `message` with CR LF line ends, a second dot before every line that starts with a
// dot, a final line end when missing, and the closing "." line.
std::string dotStuff(std::string_view message);

}  // namespace mail
