/*
 * Takes the raw text of a mail apart for display. htmlBodyOf builds on the other functions: it
 * splits the mail, reads the boundary from the head, splits each part the same way and decodes the
 * one it picks. Lines are expected to end in CRLF throughout.
 */
#include "standins/internal/mail_text.hpp"

namespace standins {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string decodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text.substr(i + 1, 2) == "\r\n") {
      i += 2;
    } else if (i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      // "=3D" becomes 3 * 16 + 13 = 61, the "=" character. Bytes are decoded singly, so a UTF-8
      // letter such as "=C3=A9" comes out as its two bytes.
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += '=';
    }
  }
  return out;
}

std::string htmlBodyOf(const std::string& data) {
  const MailParts mail = splitMail(data);
  const std::string type = headerValue(mail.head, "Content-Type");
  const std::size_t at = type.find("boundary=\"");
  if (!type.starts_with("multipart/") || at == std::string::npos) {
    return decodeQuotedPrintable(mail.body);
  }
  const std::size_t start = at + 10;
  // The 10 above is the length of the text searched for, so boundary="b1" gives the delimiter
  // "--b1".
  const std::string delimiter = "--" + type.substr(start, type.find('"', start) - start);
  std::size_t from = mail.body.find(delimiter);
  while (from != std::string::npos) {
    const std::size_t partStart = mail.body.find("\r\n", from);
    // The line break before a delimiter belongs to the delimiter, not to the part. The closing
    // "--b1--" matches too and so ends the last part.
    const std::size_t next = mail.body.find("\r\n" + delimiter, from + delimiter.size());
    if (partStart == std::string::npos || next == std::string::npos) break;
    const MailParts part = splitMail(mail.body.substr(partStart + 2, next - partStart - 2));
    if (headerValue(part.head, "Content-Type").starts_with("text/html")) {
      return decodeQuotedPrintable(part.body);
    }
    from = next + 2;
  }
  return {};
}

MailParts splitMail(const std::string& data) {
  std::size_t blank = data.find("\r\n\r\n");
  if (blank == std::string::npos) return {data, {}};
  return {data.substr(0, blank), data.substr(blank + 4)};
}

std::string headerValue(const std::string& head, std::string_view name) {
  std::string wanted = std::string(name) + ":";
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    if (head.compare(pos, wanted.size(), wanted) == 0) {
      std::string value = head.substr(pos + wanted.size(), end - pos - wanted.size());
      // A following line that starts with a blank continues the value. Only the line break is
      // dropped: "Uw\r\n bestelling" becomes "Uw bestelling".
      while (end + 2 < head.size() && (head[end + 2] == ' ' || head[end + 2] == '\t')) {
        std::size_t next = head.find("\r\n", end + 2);
        if (next == std::string::npos) next = head.size();
        value += head.substr(end + 2, next - end - 2);
        end = next;
      }
      std::size_t first = value.find_first_not_of(' ');
      return first == std::string::npos ? std::string() : value.substr(first);
    }
    pos = end + 2;
  }
  return {};
}

}  // namespace standins
