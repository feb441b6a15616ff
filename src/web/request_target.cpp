/*
 * Cuts the target at the first "?", drops a leading scheme and host, and decodes only the path.
 * The query is set even when decoding the path fails.
 */
#include "web/request_target.hpp"

#include "web/url.hpp"

namespace web {

bool splitTarget(std::string_view target, std::string& path, std::string& rawQuery) {
  std::size_t question = target.find('?');
  std::string_view rawPath = target.substr(0, question);
  rawQuery = question == std::string_view::npos ? std::string{} : std::string(target.substr(question + 1));
  if (std::size_t scheme = rawPath.find("://"); scheme != std::string_view::npos && rawPath.front() != '/') {
    std::size_t slash = rawPath.find('/', scheme + 3);
    rawPath = slash == std::string_view::npos ? std::string_view{"/"} : rawPath.substr(slash);
  }
  path.clear();
  return percentDecode(rawPath, path, false);
}

}  // namespace web
