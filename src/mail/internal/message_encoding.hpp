#pragma once
// How the parts of a composed message are written: header lines with their
// folding, the Date, encoded words for header values, quoted-printable bodies.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/time_format.hpp"

namespace mail {

// Writing one header line with RFC 5322 folding.
//
// "Name: value" CR LF. A line longer than 76 characters is folded at blanks of the
// value (CR LF inserted before the blank); a stretch without a blank stays whole.
// `value` must already be free of CR and LF.
std::string headerLine(std::string_view name, std::string_view value);

// The RFC 5322 date form of the "Date" header.
//
// "Tue, 05 Apr 2022 14:03:09 +0200": English names, the host's local time zone and
// its numeric offset at `t`. Independent of the process locale.
std::string formatMailDate(base::TimePoint t);

// RFC 2047 encoded words ("Q" encoding, charset UTF-8) for header values.
//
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

// Quoted-printable transfer encoding of text bodies (RFC 2045, section 6.7).
//
// Encodes `text` as quoted-printable. Line ends of the input (LF, CR LF or a lone CR)
// become hard CR LF breaks; lines longer than 76 characters get soft breaks ("=" CR LF);
// "=", bytes outside printable ASCII and blanks before a line end are written "=XX".
std::string encodeQuotedPrintable(std::string_view text);

}  // namespace mail
