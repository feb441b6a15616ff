#pragma once
// Version 4 UUIDs: the order ids of the shop.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace base {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // The all-zero value stands for "no id".
  bool isNil() const;
  // Canonical form: 36 lower-case hexadecimal characters in groups 8-4-4-4-12.
  std::string text() const;
  // Accepts exactly the canonical form (lower-case only); anything else is nullopt.
  static std::optional<Uuid> parse(std::string_view text);

  friend bool operator==(const Uuid&, const Uuid&) = default;
};

// Fills `out` from the operating system's cryptographic random source.
// Fails with the system error; `out` is then unspecified.
Status<std::error_code> randomBytes(std::uint8_t* out, std::size_t size);

// A new random version 4 UUID (RFC 4122 variant), or the random source's error.
Result<Uuid, std::error_code> newRandomUuid();

}  // namespace base
