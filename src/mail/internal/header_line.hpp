#pragma once
// Writing one header line with RFC 5322 folding.
#include <string>
#include <string_view>

namespace mail {

// "Name: value" CR LF. A line longer than 76 characters is folded at blanks of the
// value (CR LF inserted before the blank); a stretch without a blank stays whole.
// `value` must already be free of CR and LF.
std::string headerLine(std::string_view name, std::string_view value);

}  // namespace mail
