/*
 * Walks a value once and sorts each step into printable ASCII, a well-formed UTF-8 character or a
 * byte to escape. utf8SequenceLength decides what counts as a character, and loggable copies or
 * escapes it and stops at the limit.
 */
#include "base/log_value.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace base {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none (stray continuation byte, overlong form, surrogate, past U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = U+00E9.
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

void appendEscapedByte(std::string& out, unsigned char c) {
  switch (c) {
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    default: fmt::format_to(std::back_inserter(out), "\\x{:02x}", c);
  }
}

bool isC1Control(char32_t codePoint) { return codePoint >= 0x80 && codePoint <= 0x9F; }

}  // namespace

std::string loggable(std::string_view value, std::size_t limit) {
  std::string out;
  out.reserve(std::min(value.size(), limit) + kLogValueCutMark.size());
  std::size_t at = 0;
  while (at < value.size()) {
    const auto c = static_cast<unsigned char>(value[at]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      if (at + 1 > limit) break;
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = c >= 0x80 ? utf8SequenceLength(value.substr(at), codePoint) : 0;
    // The limit counts bytes of the input, not of the escaped output, which can be longer. With
    // limit 256, a two-byte character starting at offset 255 is dropped whole.
    if (at + std::max<std::size_t>(length, 1) > limit) break;
    if (length > 0 && !isC1Control(codePoint)) {
      out.append(value.substr(at, length));
      at += length;
    } else if (length > 0) {
      // A C1 control is valid UTF-8, yet is written byte by byte: U+009B becomes "\xc2\x9b".
      for (std::size_t i = 0; i < length; ++i) appendEscapedByte(out, static_cast<unsigned char>(value[at + i]));
      at += length;
    } else {
      appendEscapedByte(out, c);
      // Only one byte is consumed, so decoding resumes right after it.
      ++at;
    }
  }
  if (at < value.size()) out += kLogValueCutMark;
  return out;
}

}  // namespace base
