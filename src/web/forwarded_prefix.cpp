/*
 * Turns a forwarded prefix header into a normalized path, or into empty text if any byte is
 * outside the allowed set. The segments are views into the header and are joined only at the end.
 */
#include "web/internal/forwarded_prefix.hpp"

#include <string_view>
#include <vector>

namespace web {
namespace {

bool isPrefixByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

}  // namespace

// "/a//b/../c/" keeps a, drops the empty segment, pushes b, pops it at "..", pushes c and returns
// "/a/c".
std::string forwardedPrefix(std::string_view header) {
  for (char c : header) {
    if (!isPrefixByte(c)) return {};
  }
  std::vector<std::string_view> segments;
  while (!header.empty()) {
    std::size_t slash = header.find('/');
    std::string_view segment = header.substr(0, slash);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    header.remove_prefix(slash + 1);
  }
  std::string prefix;
  for (std::string_view segment : segments) {
    prefix += '/';
    prefix += segment;
  }
  return prefix;
}

}  // namespace web
