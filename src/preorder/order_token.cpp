/*
 * Draws order tokens and recognises their form. Both functions go by kTokenBytes, so the 32 digits
 * made from 16 random bytes pass isOrderToken.
 */
#include "preorder/internal/order_token.hpp"

#include <array>
#include <cstdint>

#include "base/ascii.hpp"
#include "base/uuid.hpp"

namespace preorder {
namespace {

constexpr std::size_t kTokenBytes = 16;
using base::kHexDigitsLower;

}  // namespace

base::Result<std::string, std::error_code> newOrderToken() {
  std::array<std::uint8_t, kTokenBytes> bytes{};
  if (base::Status<std::error_code> drawn = base::randomBytes(bytes.data(), bytes.size()); !drawn) {
    return base::fail(drawn.error());
  }
  std::string token;
  token.reserve(2 * kTokenBytes);
  for (std::uint8_t byte : bytes) {
    // High half first: the byte 0x3f becomes "3f".
    token += kHexDigitsLower[byte >> 4];
    token += kHexDigitsLower[byte & 0xF];
  }
  return token;
}

bool isOrderToken(std::string_view text) {
  // The length test also keeps out empty text, which the digit test alone would accept.
  return text.size() == 2 * kTokenBytes &&
         text.find_first_not_of(kHexDigitsLower) == std::string_view::npos;
}

}  // namespace preorder
