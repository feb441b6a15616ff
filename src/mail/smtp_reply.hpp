#pragma once
// SMTP replies and the EHLO extension list.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct SmtpReply {
  int code = 0;
  std::vector<std::string> lines;  // the texts behind the code, one per reply line

  // "535 5.7.8 Authentication failed": code and texts, lines joined by a blank.
  std::string text() const;
  // True when the code starts with `prefix` ("25" accepts 250 and 251).
  bool is(std::string_view prefix) const;
};

// One reply line: its code, whether more lines follow ("250-"), and its text.
struct ReplyLine {
  int code = 0;
  bool more = false;
  std::string text;
};

// Parses "250-SIZE 1000", "250 OK", "220"; nullopt when there is no three-digit code
// followed by nothing, a blank or "-".
std::optional<ReplyLine> parseReplyLine(std::string_view line);

// Extensions offered in an EHLO reply: upper-case keyword to its parameters
// ("AUTH" -> "PLAIN LOGIN"). The first line, the server's greeting, is skipped.
std::map<std::string, std::string> parseExtensions(const SmtpReply& ehloReply);

}  // namespace mail
