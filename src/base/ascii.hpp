#pragma once
// ASCII letter case and hexadecimal digits as protocols and file formats mean
// them: only A-Z and a-z change case, whatever the locale.
#include <string>
#include <string_view>

namespace base {

inline constexpr char kHexDigitsUpper[] = "0123456789ABCDEF";
inline constexpr char kHexDigitsLower[] = "0123456789abcdef";

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with A-Z made a-z.
std::string asciiLowered(std::string_view text);

// Whether `a` and `b` are the same text when A-Z count as a-z.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// `text` in double quotes, with `"` and `\` escaped and control bytes written as
// \r, \n, \t or \xNN, so that it stays on one line inside a message; bytes from
// 0x80 up stay as they are.
std::string quotedText(std::string_view text);

}  // namespace base
