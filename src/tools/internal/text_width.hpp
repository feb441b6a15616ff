#pragma once
// Text for a terminal: how many columns UTF-8 text takes, and buyer-entered text
// made safe to print there.
#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// Terminal columns of UTF-8 text: most characters 1, East Asian wide ones and
// emoji 2, combining marks 0; each byte that is not valid UTF-8 counts 1, and so
// does a control character. Safe for concurrent use.
std::size_t displayWidth(std::string_view text);

// The text as it stands when it takes at most `maxColumns` columns; else its
// longest start that leaves room for "…", followed by "…" (at least one
// column). Characters are never split.
std::string cutToWidth(std::string_view text, std::size_t maxColumns);

// The text with every control character (C0, DEL, C1: line breaks, tabs and
// terminal escape sequences included) replaced by a blank and every byte that is
// not valid UTF-8 by U+FFFD, so that data typed by buyers cannot move the cursor
// or change the terminal when printed.
std::string terminalSafe(std::string_view text);

}  // namespace tools
