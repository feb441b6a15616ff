#pragma once
// The characters that HTML text and quoted attribute values cannot hold as they
// are, with the entities that stand for them: one table for the template
// engine's escaping and for the few pages the server writes itself.
#include <string_view>

namespace base {

// The entity for `c` when it is one of & < > " ', else empty.
constexpr std::string_view htmlEntity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&#34;";
    case '\'': return "&#39;";
    default: return {};
  }
}

}  // namespace base
