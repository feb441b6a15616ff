#include "mollie/internal/json_text.hpp"

#include <cstdint>

#include "base/ascii.hpp"

namespace mollie {
namespace {

using base::kHexDigitsLower;

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when the
// bytes there are not one (stray continuation, overlong form, surrogate, > U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t secondMin = 0x80, secondMax = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondMin = 0xA0;  // overlong
    if (lead == 0xED) secondMax = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondMin = 0x90;  // overlong
    if (lead == 0xF4) secondMax = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < secondMin || byte(1) > secondMax) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void appendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigitsLower[(code >> shift) & 0xF];
}

// Escapes for the ASCII range; nullptr where the byte stands for itself.
const char* shortEscape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      if (const char* escape = shortEscape(text[i])) {
        out += escape;
      } else if (byte < 0x20) {
        appendUnicodeEscape(out, byte);
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) {
      appendUnicodeEscape(out, 0xFFFD);
      ++i;
      continue;
    }
    // U+2028 and U+2029 end a line in JavaScript; keep them escaped in case a body is echoed into a
    // script.
    const std::string_view sequence = text.substr(i, length);
    if (sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9") {
      appendUnicodeEscape(out, sequence.back() == '\xA8' ? 0x2028 : 0x2029);
    } else {
      out += sequence;
    }
    i += length;
  }
  out += '"';
}

}  // namespace mollie
