/*
 * Builds the quoted form in one pass: the switch handles characters with a short escape, and other
 * control bytes become two hex digits, such as 0x1B as \x1b.
 */
#include "mail/internal/quoted_text.hpp"

#include <fmt/format.h>

namespace mail {

std::string quotedText(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace mail
