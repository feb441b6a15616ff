/*
 * Builds ASCII-only lower-cased, compared and quoted text byte by byte, leaving bytes outside A-Z
 * to pass through every case change untouched.
 */
#include "base/ascii.hpp"

namespace base {

std::string asciiLowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string quotedText(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so bytes from 0x80 up fail the c < 0x20 test and are copied; 0x1B gives digits 1 and
  // b, written \x1b.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHexDigitsLower[c >> 4];
          out += kHexDigitsLower[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace base
