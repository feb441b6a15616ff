/*
 * Gives the mail tests a fixed moment, a known time zone and decoders that reverse what the mail
 * code encodes. The decoders are written apart from the encoders, so a round trip compares two
 * implementations.
 */
#include "mail_test_util.hpp"

#include <cstdlib>
#include <ctime>

namespace mailtest {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

base::TimePoint aprilFifth2022() {
  return std::chrono::system_clock::from_time_t(1649160189);  // 2022-04-05T12:03:09Z
}

void useCentralEuropeanTime() {
  // POSIX offsets count westwards, so -1 means one hour ahead of UTC. The setting holds for the
  // whole process until it is changed again.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

std::string decodeQuotedPrintable(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '=') {
      out += encoded[i];
    } else if (encoded.substr(i, 3) == "=\r\n") {
      i += 2;
    } else if (i + 2 < encoded.size()) {
      out += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
      i += 2;
    }
  }
  return out;
}

std::string decodeQWord(std::string_view word, bool& ok) {
  constexpr std::string_view kPrefix = "=?UTF-8?q?";
  // The size check stops prefix and suffix from sharing a question mark: "=?UTF-8?q?=" passes both
  // other checks with 11 characters, but 12 are needed.
  ok = word.starts_with(kPrefix) && word.ends_with("?=") && word.size() >= kPrefix.size() + 2;
  if (!ok) return "";
  std::string_view payload = word.substr(kPrefix.size(), word.size() - kPrefix.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (payload[i] == '_') {
      out += ' ';
    } else if (payload[i] == '=' && i + 2 < payload.size()) {
      out += static_cast<char>(hexValue(payload[i + 1]) * 16 + hexValue(payload[i + 2]));
      i += 2;
    } else {
      out += payload[i];
    }
  }
  return out;
}

std::string unfold(std::string_view header) {
  std::string out;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header.substr(i, 3) == "\r\n " || header.substr(i, 3) == "\r\n\t") {
      // This skips the CR and the loop's own step skips the LF, so the blank is copied next.
      i += 1;
      continue;
    }
    out += header[i];
  }
  return out;
}

}  // namespace mailtest
