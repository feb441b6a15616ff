#pragma once
// The path prefix a proxy says the site is served under (X-Forwarded-Prefix),
// put in front of the trailing-slash redirects.
#include <string>
#include <string_view>

namespace web {

// The prefix as one rooted path: "/" and segments, no trailing "/", doubled
// "/" and "." segments gone, ".." taking the segment before it (never above the
// root). A redirect built on it is always a path on the same host. Empty when
// the header adds nothing ("", "/", ".", "/..") and when it is unusable: blanks,
// control bytes, or any byte outside letters, digits and - . _ ~ ! $ & ' ( ) * +
// , ; = : @ / (so no "\", "%", "?" or "#" that a browser could read otherwise).
std::string forwardedPrefix(std::string_view header);

}  // namespace web
