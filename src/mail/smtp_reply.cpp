/*
 * Parses single reply lines and reads the extension list out of a complete EHLO reply; SmtpReply
 * itself renders as one line of text for error messages.
 */
#include "mail/smtp_reply.hpp"

#include <cctype>

namespace mail {

std::string SmtpReply::text() const {
  std::string out = std::to_string(code);
  for (const std::string& line : lines) {
    if (!line.empty()) out.append(" ").append(line);
  }
  return out;
}

bool SmtpReply::is(std::string_view prefix) const {
  // Compares decimal digits, so "25" accepts both 250 and 251.
  return std::to_string(code).starts_with(prefix);
}

std::optional<ReplyLine> parseReplyLine(std::string_view line) {
  constexpr std::size_t kCodeDigits = 3;
  if (line.size() < kCodeDigits) return std::nullopt;
  ReplyLine out;
  for (std::size_t i = 0; i < kCodeDigits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
    out.code = out.code * 10 + (line[i] - '0');
  }
  if (line.size() == kCodeDigits) return out;
  char separator = line[kCodeDigits];
  if (separator != ' ' && separator != '-') return std::nullopt;
  // A dash announces further lines: "250-SIZE 1000" gives code 250, more = true and the text "SIZE
  // 1000".
  out.more = separator == '-';
  out.text = std::string(line.substr(kCodeDigits + 1));
  return out;
}

std::map<std::string, std::string> parseExtensions(const SmtpReply& ehloReply) {
  std::map<std::string, std::string> out;
  // Starts at 1 because the first EHLO line is the server's greeting, not an extension.
  for (std::size_t i = 1; i < ehloReply.lines.size(); ++i) {
    std::string_view line = ehloReply.lines[i];
    std::size_t blank = line.find(' ');
    std::string keyword(line.substr(0, blank));
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a blank the whole line is the keyword and its value is empty. A repeated keyword
    // keeps the last value.
    out[keyword] = blank == std::string_view::npos ? "" : std::string(line.substr(blank + 1));
  }
  return out;
}

}  // namespace mail
