#include "base/text_decoding.hpp"

#include "base/unicode.hpp"

namespace base {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Windows-1252 bytes 0x80-0x9F; the five it leaves unassigned map to the C1
// control of the same number, as browsers read them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string fromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else if (byte < 0xA0) {
      appendUtf8(out, kHighControls[byte - 0x80]);
    } else {
      appendUtf8(out, byte);
    }
  }
  return out;
}

// CRLF and a lone CR become LF; returns whether there was any CR.
bool normaliseLineEnds(std::string& text) {
  if (text.find('\r') == std::string::npos) return false;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  text = std::move(out);
  return true;
}

}  // namespace

DecodedText decodeEditedText(std::string_view bytes) {
  DecodedText decoded;
  if (bytes.starts_with(kByteOrderMark)) {
    decoded.hadByteOrderMark = true;
    bytes.remove_prefix(kByteOrderMark.size());
  }
  if (isValidUtf8(bytes)) {
    decoded.text.assign(bytes);
  } else {
    decoded.fromWindows1252 = true;
    decoded.text = fromWindows1252(bytes);
  }
  decoded.hadCarriageReturns = normaliseLineEnds(decoded.text);
  return decoded;
}

}  // namespace base
