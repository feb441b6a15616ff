/*
 * Decides whether a header value needs RFC 2047 encoding and writes text as Q-encoded words joined
 * by blanks. Bytes are encoded one UTF-8 sequence at a time, so a character is not split between
 * two words.
 */
#include "mail/internal/encoded_word.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace mail {
namespace {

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
  // A literal underscore is not in the safe set and becomes =5F, so it cannot be mistaken for a
  // blank.
  if (c == ' ') return "_";
  return fmt::format("={:02X}", c);
}

// Length of the UTF-8 sequence starting at text[i]; a stray byte counts alone.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return static_cast<unsigned char>(text[i]) >= 0xC0 ? n : 1;
}

}  // namespace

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
    // Decoders drop blanks between adjacent encoded words, so this one does not show in the text.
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
    // Each "é" takes six characters, "=C3=A9". Ten of them make a word of 10 + 60 + 2 = 72; an
    // eleventh would make 78, past 75, and starts a new word.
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

}  // namespace mail
