/*
 * Cleans paths purely as text: splits at "/", keeps the surviving segments as views into the input
 * and joins them again.
 */
#include "base/path.hpp"

#include <vector>

namespace base {

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> segments;
  std::size_t pos = 0;
  // `<=` lets a trailing "/" yield one last empty segment, which is skipped; `end + 1` then passes
  // the size and ends the loop.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(pos, end - pos);
    pos = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A leading ".." is kept only in a relative path: "a/../../b" gives "../b", "/../b" gives
      // "/b".
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!rooted) {
        segments.push_back(segment);
      }
      continue;
    }
    segments.push_back(segment);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view first, std::string_view second) {
  if (first.empty() && second.empty()) return "";
  if (first.empty()) return cleanPath(second);
  if (second.empty()) return cleanPath(first);
  std::string joined(first);
  joined += '/';
  // A `second` that starts with "/" does not replace `first`: "a" and "/x" give "a/x".
  joined += second;
  return cleanPath(joined);
}

}  // namespace base
