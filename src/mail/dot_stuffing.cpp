/*
 * Turns CR, LF and CRLF line ends into CRLF, doubles a dot that opens a line and appends the lone
 * dot that ends SMTP DATA; an empty message gives just that dot line.
 */
#include "mail/internal/dot_stuffing.hpp"

namespace mail {

std::string dotStuff(std::string_view message) {
  std::string out;
  out.reserve(message.size() + message.size() / 64 + 8);
  bool lineStart = true;
  for (std::size_t i = 0; i < message.size(); ++i) {
    char c = message[i];
    if (lineStart && c == '.') out += '.';
    lineStart = false;
    if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      out += "\r\n";
      lineStart = true;
      continue;
    }
    out += c;
  }
  if (!lineStart) out += "\r\n";
  out += ".\r\n";
  return out;
}

}  // namespace mail
