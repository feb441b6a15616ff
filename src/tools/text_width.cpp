/*
 * Measures, shortens and cleans text for columns in a terminal. All three functions walk the text
 * with decodeOne, one UTF-8 sequence at a time, and step over a single byte where it finds none,
 * so broken input still comes to an end. Widths come from the C library's tables through
 * Utf8Widths.
 */
#include "tools/internal/text_width.hpp"

#include <locale.h>
#include <wchar.h>

#include <optional>

namespace tools {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kLastC1Control = 0x9F;

struct Decoded {
  char32_t codePoint = 0;
  std::size_t length = 0;  // 0: not a valid sequence
};

// One UTF-8 sequence at the start of `text`; overlong forms, surrogates and
// values past U+10FFFF are invalid.
Decoded decodeOne(std::string_view text) {
  // Reads byte 0 at once, so the text must not be empty; the callers' loops see to that. The cast
  // keeps bytes from 0x80 up from turning negative.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The least value that needs this length. The bytes C0 80 decode to 0, below 0x80, and are
  // refused as overlong.
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length};
}

bool isControl(char32_t c) { return c < 0x20 || (c >= kDelete && c <= kLastC1Control); }

// The C.UTF-8 character tables, made current for this thread only while in scope,
// so that the process's own locale is never changed.
class Utf8Widths {
 public:
  // previous_ stays null when the locale cannot be had; of then counts one column per character
  // and the destructor restores nothing.
  Utf8Widths() : previous_(locale() != nullptr ? ::uselocale(locale()) : nullptr) {}
  ~Utf8Widths() {
    if (previous_ != nullptr) ::uselocale(previous_);
  }
  Utf8Widths(const Utf8Widths&) = delete;
  Utf8Widths& operator=(const Utf8Widths&) = delete;

  std::size_t of(char32_t c) const {
    // A control character counts as the one blank terminalSafe puts in its place.
    if (previous_ == nullptr || isControl(c)) return 1;
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    // wcwidth gives -1 for what it cannot print, counted as 1 here, and 0 for combining marks.
    return width < 0 ? 1 : static_cast<std::size_t>(width);
  }

 private:
  // Created once and kept for the life of the process, as locales are meant to be.
  static locale_t locale() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return utf8;
  }

  locale_t previous_;
};

}  // namespace

std::size_t displayWidth(std::string_view text) {
  const Utf8Widths widths;
  std::size_t columns = 0;
  while (!text.empty()) {
    const Decoded next = decodeOne(text);
    if (next.length == 0) {
      columns += 1;
      text.remove_prefix(1);
      continue;
    }
    columns += widths.of(next.codePoint);
    text.remove_prefix(next.length);
  }
  return columns;
}

std::string cutToWidth(std::string_view text, std::size_t maxColumns) {
  if (displayWidth(text) <= maxColumns) return std::string(text);
  const Utf8Widths widths;
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…", one column
  std::string out;
  std::size_t columns = 0;
  while (!text.empty()) {
    const Decoded next = decodeOne(text);
    const std::size_t length = next.length == 0 ? 1 : next.length;
    const std::size_t width = next.length == 0 ? 1 : widths.of(next.codePoint);
    // The extra 1 keeps room for the ellipsis: with 5 columns "abcdefg" becomes "abcd…". A
    // two-column character that does not fit whole is dropped, so the result may be a column
    // short.
    if (columns + width + 1 > maxColumns) break;
    out += text.substr(0, length);
    columns += width;
    text.remove_prefix(length);
  }
  return out + std::string(kEllipsis);
}

// Each broken byte gets its own replacement character, one column wide, just as displayWidth
// counts it.
std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Decoded next = decodeOne(text);
    if (next.length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
    } else if (isControl(next.codePoint)) {
      out += ' ';
      text.remove_prefix(next.length);
    } else {
      out += text.substr(0, next.length);
      text.remove_prefix(next.length);
    }
  }
  return out;
}

}  // namespace tools
