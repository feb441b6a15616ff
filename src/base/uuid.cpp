/*
 * Converts 16-byte ids to and from their 36-character text and draws new ones from the kernel's
 * random source. A failure of that source is passed up from randomBytes through newRandomUuid as
 * an error code.
 */
#include "base/uuid.hpp"

#include <sys/random.h>

#include <cerrno>

#include "base/ascii.hpp"

namespace base {
namespace {

// Positions of the "-" separators in the 36-character form.
constexpr bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// Upper-case digits are refused, so text that parse accepts is exactly what text() writes back.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool Uuid::isNil() const {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

std::string Uuid::text() const {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, which puts them at characters 8, 13, 18 and 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHexDigitsLower[bytes[i] >> 4];
    out += kHexDigitsLower[bytes[i] & 0x0F];
  }
  return out;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Uuid id;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (isDashPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int hi = hexValue(text[i]);
    // The digit groups have even lengths (8, 4, 4, 4, 12), so a pair never straddles a dash and `i
    // + 1` stays within the 36 characters.
    int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    id.bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  return id;
}

Status<std::error_code> randomBytes(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::error_code(errno, std::system_category()));
    }
    // getrandom may deliver fewer bytes than asked for; the loop requests the rest.
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<Uuid, std::error_code> newRandomUuid() {
  Uuid out;
  if (auto filled = randomBytes(out.bytes.data(), out.bytes.size()); !filled) return fail(filled.error());
  // Sets version 4 in the high half of byte 6 and the variant bits 10 in byte 8: FF becomes 4F and
  // BF.
  out.bytes[6] = static_cast<std::uint8_t>((out.bytes[6] & 0x0F) | 0x40);
  out.bytes[8] = static_cast<std::uint8_t>((out.bytes[8] & 0x3F) | 0x80);
  return out;
}

}  // namespace base
