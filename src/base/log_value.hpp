#pragma once
// Values from outside (request paths, form values, provider texts) made safe
// to put into a log line: one line, readable, and of bounded size, whatever a
// client sent.
#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// A hostile value must not fill the journal: 256 bytes show any real id, path or
// error text whole.
inline constexpr std::size_t kLogValueLimit = 256;
// Put after a value that was cut.
inline constexpr std::string_view kLogValueCutMark = "...";

// `value` with control bytes escaped ("\r", "\n", "\t", "\x1b", C1 controls),
// bytes that are not valid UTF-8 as "\xNN" and "\" doubled, so the text can
// neither end a log line nor steer a terminal. Only the first `limit` bytes of
// the value are kept (never half a UTF-8 character); a value that was cut ends
// in kLogValueCutMark.
std::string loggable(std::string_view value, std::size_t limit = kLogValueLimit);

}  // namespace base
