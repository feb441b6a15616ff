/*
 * Builds a quoted tag from a body's length and hash, and scans an If-None-Match list left to right
 * for it.
 */
#include "web/entity_tag.hpp"

#include <fmt/format.h>

#include <functional>


namespace web {

std::string strongEntityTag(std::string_view bytes) {
  // Five bytes give "5-" and sixteen hex digits, as zero padding fixes the digest's width.
  return fmt::format("\"{:x}-{:016x}\"", bytes.size(), std::hash<std::string_view>{}(bytes));
}

namespace {

bool isListBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool noneMatchNames(std::string_view condition, std::string_view tag) {
  std::size_t at = 0;
  while (at < condition.size()) {
    while (at < condition.size() && (isListBlank(condition[at]) || condition[at] == ',')) ++at;
    if (at == condition.size()) break;
    if (condition[at] == '*') return true;
    if (condition.substr(at).starts_with("W/")) at += 2;
    if (at >= condition.size() || condition[at] != '"') return false;  // not a list of tags: no match
    const std::size_t close = condition.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    // The slice keeps both quotes because tag carries its own; a comma between them does not split
    // it.
    if (condition.substr(at, close + 1 - at) == tag) return true;
    at = close + 1;
  }
  return false;
}

}  // namespace web
