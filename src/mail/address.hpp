#pragma once
// RFC 5322 single addresses: "zoe@example.nl", "Zoë <zoe@example.nl>",
// "\"Jansen, Zoë\" <zoe@example.nl>". UTF-8 is accepted in names and addresses.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace mail {

struct Address {
  std::string name;     // display name, unquoted; empty when there is none
  std::string address;  // "local@domain", without display name or brackets
};

// The address, or a short reason why the text is none ("neither an @ nor an address in <>").
using AddressResult = base::Result<Address, std::string>;

// Parses exactly one address (with or without display name, comments allowed around
// the parts). Control characters, CR and LF included, never parse.
AddressResult parseAddress(std::string_view text);

// `"name" <address>` with `"` and `\` in the name escaped; the bare address when
// `name` is empty. The result is not checked: an empty address gives `"name" <>`.
std::string formatAddress(std::string_view name, std::string_view address);

}  // namespace mail
