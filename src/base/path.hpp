#pragma once
// Lexical path handling: no file system access, no symlink resolution.
#include <string>
#include <string_view>

namespace base {

// The site's root folder when the command line names none: where the
// installation puts it.
inline constexpr char kDefaultRoot[] = "/var/www/mirelnew";

// The shortest lexically equal path: doubled "/" collapse, "." segments vanish,
// ".." removes the segment before it (and vanishes at the root), a trailing "/"
// goes. An empty result is ".".
std::string cleanPath(std::string_view path);

// Joins the non-empty parts with "/" and cleans the result; "" when all are empty.
std::string joinPath(std::string_view first, std::string_view second);

}  // namespace base
