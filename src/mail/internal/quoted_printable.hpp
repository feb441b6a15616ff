#pragma once
// Quoted-printable transfer encoding of text bodies (RFC 2045, section 6.7).
#include <string>
#include <string_view>

namespace mail {

// Encodes `text` as quoted-printable. Line ends of the input (LF, CR LF or a lone CR)
// become hard CR LF breaks; lines longer than 76 characters get soft breaks ("=" CR LF);
// "=", bytes outside printable ASCII and blanks before a line end are written "=XX".
std::string encodeQuotedPrintable(std::string_view text);

}  // namespace mail
