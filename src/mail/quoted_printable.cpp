/*
 * Encodes in one pass: the loop turns each input byte into a line break, a literal or an "=XX"
 * token, and Encoder tracks the output line's length to place soft breaks.
 */
#include "mail/internal/quoted_printable.hpp"

#include <fmt/format.h>

namespace mail {
namespace {

// RFC 2045: encoded lines are at most 76 characters; a soft break takes one of them.
constexpr std::size_t kMaxLine = 76;
constexpr std::size_t kMaxSoftLine = kMaxLine - 1;

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

bool passesLiterally(unsigned char c) { return (c >= '!' && c <= '~' && c != '=') || c == ' ' || c == '\t'; }

class Encoder {
 public:
  explicit Encoder(std::string& out) : out_(out) {}

  // A token is written whole, so a break never splits "=XX". At length 73 a three-character token
  // would reach 76, over the 75 allowed, so "=" CR LF goes out first.
  void put(std::string_view token) {
    if (lineLength_ + token.size() > kMaxSoftLine) {
      out_ += "=\r\n";
      lineLength_ = 0;
    }
    out_ += token;
    lineLength_ += token.size();
  }

  void hardBreak() {
    out_ += "\r\n";
    lineLength_ = 0;
  }

 private:
  std::string& out_;
  std::size_t lineLength_ = 0;
};

}  // namespace

std::string encodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  Encoder encoder(out);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // The CR of a CR LF pair is dropped and its LF makes the break, so the pair yields one break,
    // not two.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (isLineEnd(static_cast<char>(c))) {
      encoder.hardBreak();
      continue;
    }
    bool blankAtLineEnd =
        (c == ' ' || c == '\t') && (i + 1 == text.size() || isLineEnd(text[i + 1]));
    if (passesLiterally(c) && !blankAtLineEnd) {
      encoder.put(std::string_view(&text[i], 1));
    } else {
      encoder.put(fmt::format("={:02X}", c));
    }
  }
  return out;
}

}  // namespace mail
