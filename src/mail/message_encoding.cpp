#include "mail/internal/message_encoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace mail {
namespace {

// Lines of at most 76 characters: RFC 2047 and 5322 recommend it for encoded
// headers, RFC 2045 requires it of quoted-printable bodies.
constexpr std::size_t kMaxLine = 76;

// The blank to fold at for the line starting at `start`: the last one that keeps the
// line within the limit, else the first one after it; npos when there is none.
std::size_t foldPoint(const std::string& line, std::size_t start, std::size_t firstAllowed) {
  std::size_t from = std::max(start + 1, firstAllowed);
  std::size_t best = std::string::npos;
  for (std::size_t p = from; p < line.size() && p - start <= kMaxLine; ++p) {
    if (line[p] == ' ') best = p;
  }
  if (best != std::string::npos) return best;
  return line.find(' ', std::max(from, start + kMaxLine));
}

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr long kSecondsPerMinute = 60;
constexpr long kMinutesPerHour = 60;

constexpr std::string_view kPrefix = "=?UTF-8?q?";
constexpr std::string_view kSuffix = "?=";
// RFC 2047, section 2: an encoded word is at most 75 characters.
constexpr std::size_t kMaxWord = 75;
// Below this, a first word could not hold even one encoded character.
constexpr std::size_t kMinWord = kPrefix.size() + kSuffix.size() + 12;

bool isPhraseSafe(unsigned char c) {
  return std::isalnum(c) || c == '!' || c == '*' || c == '+' || c == '-' || c == '/';
}

std::string encodeByte(unsigned char c) {
  if (isPhraseSafe(c)) return std::string(1, static_cast<char>(c));
  if (c == ' ') return "_";
  return fmt::format("={:02X}", c);
}

// Length of the UTF-8 sequence starting at text[i]; a stray byte counts alone.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return static_cast<unsigned char>(text[i]) >= 0xC0 ? n : 1;
}

// A soft break of a quoted-printable line takes one of its characters.
constexpr std::size_t kMaxSoftLine = kMaxLine - 1;

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

bool passesLiterally(unsigned char c) { return (c >= '!' && c <= '~' && c != '=') || c == ' ' || c == '\t'; }

class Encoder {
 public:
  explicit Encoder(std::string& out) : out_(out) {}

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

std::string headerLine(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + value.size() + 8);
  line.append(name).append(": ").append(value);
  // Never fold at the blank behind the colon: the value would start on a line of its own.
  std::size_t firstAllowed = name.size() + 2;
  std::string out;
  std::size_t start = 0;
  while (line.size() - start > kMaxLine) {
    std::size_t p = foldPoint(line, start, firstAllowed);
    if (p == std::string::npos) break;
    out.append(line, start, p - start).append("\r\n");
    start = p;
  }
  out.append(line, start).append("\r\n");
  return out;
}

std::string formatMailDate(base::TimePoint t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm p{};
  localtime_r(&seconds, &p);
  long offsetMinutes = p.tm_gmtoff / kSecondsPerMinute;
  char sign = offsetMinutes < 0 ? '-' : '+';
  offsetMinutes = std::labs(offsetMinutes);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} {}{:02}{:02}", kWeekdays[p.tm_wday],
                     p.tm_mday, kMonths[p.tm_mon], p.tm_year + 1900, p.tm_hour, p.tm_min,
                     p.tm_sec, sign, offsetMinutes / kMinutesPerHour,
                     offsetMinutes % kMinutesPerHour);
}

bool needsEncodedWords(std::string_view value) {
  for (unsigned char c : value) {
    if (c == '\t') continue;
    if (c < 0x20 || c >= 0x7F) return true;
  }
  return false;
}

std::string encodeWords(std::string_view text, std::size_t firstWordRoom) {
  std::size_t limit = std::clamp(firstWordRoom, kMinWord, kMaxWord);
  std::string out;
  std::string payload;
  auto flush = [&] {
    if (!out.empty()) out += ' ';
    out += kPrefix;
    out += payload;
    out += kSuffix;
    payload.clear();
    limit = kMaxWord;
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sequenceLength(text, i);
    std::string encoded;
    for (std::size_t k = 0; k < n; ++k) encoded += encodeByte(static_cast<unsigned char>(text[i + k]));
    if (!payload.empty() &&
        kPrefix.size() + payload.size() + encoded.size() + kSuffix.size() > limit) {
      flush();
    }
    payload += encoded;
    i += n;
  }
  if (!payload.empty() || out.empty()) flush();
  return out;
}

std::string encodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  Encoder encoder(out);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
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
