/*
 * Decides whether a redirect target already names a scheme or host, and if not, turns it into a
 * clean rooted path. The query and fragment are cut off first, so that cleaning does not touch
 * dots or slashes inside them.
 */
#include "web/internal/redirect_target.hpp"

#include "base/path.hpp"

namespace web {
namespace {

bool isSchemeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool isFullAddress(std::string_view target) {
  if (target.starts_with("//")) return true;
  std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    // Any "/", "?" or "#" before the colon ends the check, so "/a:b" and "page?x=a:b" count as
    // paths.
    if (!isSchemeChar(target[i], i == 0)) return false;
  }
  return true;
}

std::string resolveRedirectTarget(std::string_view target, std::string_view requestPath) {
  if (isFullAddress(target)) return std::string(target);
  std::size_t tailStart = target.find_first_of("?#");
  std::string_view tail = tailStart == std::string_view::npos ? std::string_view{} : target.substr(tailStart);
  std::string path(target.substr(0, tailStart));
  if (path.empty() || path.front() != '/') {
    std::string_view base = requestPath.empty() ? std::string_view{"/"} : requestPath;
    // Keeps everything up to the last "/": "edit" asked from "/albums/12" becomes "/albums/edit".
    std::string dir(base.substr(0, base.rfind('/') + 1));
    path = dir + path;
  }
  const bool trailingSlash = path.back() == '/';
  std::string cleaned = base::cleanPath(path);
  if (trailingSlash && cleaned.back() != '/') cleaned += '/';
  cleaned += tail;
  return cleaned;
}

}  // namespace web
