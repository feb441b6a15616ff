#pragma once
// Whether the buyer's e-mail address can receive the confirmation mail, checked
// before anything is stored or paid.
#include <cstddef>
#include <string_view>

namespace preorder {

// The longest address a mail server must take on the envelope (RFC 5321's 256
// bytes of a path, less its angle brackets).
inline constexpr std::size_t kMaxEmailBytes = 254;
// The longest part before the "@" that a server must take (RFC 5321).
inline constexpr std::size_t kMaxLocalPartBytes = 64;

// Why `email` cannot be used, as the text shown beside the field; empty when it
// can. It must be one bare address (no name, comment or blanks around it) that
// the mail client's own parser takes, within both limits above, and without a
// quoted local part: a quoted part may hold text that a careless receiving
// server reads as extra envelope parameters, and no buyer needs one.
std::string_view emailFault(std::string_view email);

}  // namespace preorder
