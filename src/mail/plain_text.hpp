#pragma once
// The plain-text form of an HTML mail body, for the text part beside it: the
// words as a reader sees them, blocks and line breaks as lines, table cells
// side by side, links followed by their address in parentheses. Head, style
// and script content is left out; character references are decoded.
#include <string>
#include <string_view>

namespace mail {

// Lines end in "\n"; blanks within a line are collapsed as a browser does,
// and at most one empty line separates blocks.
std::string plainTextOf(std::string_view html);

}  // namespace mail
