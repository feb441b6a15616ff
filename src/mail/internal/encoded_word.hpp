#pragma once
// RFC 2047 encoded words ("Q" encoding, charset UTF-8) for header values.
#include <cstddef>
#include <string>
#include <string_view>

namespace mail {

// True when `value` holds a byte outside printable ASCII other than the tab: such a
// value cannot stand in a header as it is (non-ASCII text, or CR/LF that would
// start a new header line).
bool needsEncodedWords(std::string_view value);

// `text` as encoded words joined by single blanks, each at most 75 characters and
// never splitting a UTF-8 sequence. The first word is at most `firstWordRoom` long
// so that it fits behind the header name on the first line. Only letters, digits and
// "!*+-/" pass as they are (the set allowed even inside a display name); a blank is
// "_", every other byte "=XX", so CR and LF never reach the header as such.
std::string encodeWords(std::string_view text, std::size_t firstWordRoom);

}  // namespace mail
