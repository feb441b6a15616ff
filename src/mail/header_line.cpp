#include "mail/internal/header_line.hpp"

#include <algorithm>

namespace mail {
namespace {

// RFC 2047 / 5322 recommend lines of at most 76 characters for encoded headers.
constexpr std::size_t kMaxLine = 76;

// The blank to fold at for the line starting at `start`: the last one that keeps the
// line within the limit, else the first one after it; npos when there is none.
std::size_t foldPoint(const std::string& line, std::size_t start, std::size_t firstAllowed) {
  std::size_t from = std::max(start + 1, firstAllowed);
  std::size_t best = std::string::npos;
  for (std::size_t p = from; p < line.size() && p - start <= kMaxLine; ++p) {
    if (line[p] == ' ') best = p;
  }
  if (best != std::string::npos) return best;
  return line.find(' ', std::max(from, start + kMaxLine));
}

}  // namespace

std::string headerLine(std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + value.size() + 8);
  line.append(name).append(": ").append(value);
  // Never fold at the blank behind the colon: the value would start on a line of its own.
  std::size_t firstAllowed = name.size() + 2;
  std::string out;
  std::size_t start = 0;
  while (line.size() - start > kMaxLine) {
    std::size_t p = foldPoint(line, start, firstAllowed);
    if (p == std::string::npos) break;
    out.append(line, start, p - start).append("\r\n");
    start = p;
  }
  out.append(line, start).append("\r\n");
  return out;
}

}  // namespace mail
