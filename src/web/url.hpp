#pragma once
// URL text handling shared by the router, the answers and form decoding.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace web {

// Values of a form in the order they were given; a key may repeat.
using FormValues = std::vector<std::pair<std::string, std::string>>;

// Decoding or binding a form: done, or the text of the first failure.
using FormStatus = base::Status<std::string>;

// `in` with its percent-escapes resolved ("+" becomes a blank when `plusIsSpace`),
// or the failure text naming the first malformed escape.
base::Result<std::string, std::string> percentDecode(std::string_view in, bool plusIsSpace);

// Parses "a=1&b=2" (application/x-www-form-urlencoded) and appends the pairs to
// `out`. A pair with a malformed escape or a ";" is skipped, and the text of the
// first such failure returned once the rest is read.
FormStatus parseUrlEncoded(std::string_view text, FormValues& out);

// The first value of `key` in `values`, or nullptr.
const std::string* findValue(const FormValues& values, std::string_view key);

// Percent-encodes the bytes of a decoded path that cannot stand in a URL path as
// they are (controls, blanks, non-ASCII, "%", "?", "#" and the like).
std::string escapePath(std::string_view decoded);

// Percent-encodes every byte outside printable ASCII; the rest stays as it is.
// Keeps a header value on one line whatever the target holds.
std::string escapeNonPrintable(std::string_view text);

// `text` with &, <, >, " and ' written as HTML entities.
std::string htmlEscape(std::string_view text);

}  // namespace web
