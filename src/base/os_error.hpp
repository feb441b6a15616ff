#pragma once
// The operating system's error texts as this system's messages use them.
#include <string>
#include <system_error>

namespace base {

// The text of `cause` begun in lower case, to read as the end of a sentence:
// "open x: no such file or directory".
std::string causeText(std::error_code cause);

}  // namespace base
