/*
 * Cuts off the query before decoding, so an escaped "?" (%3F) stays in the path.
 */
#include "web/request_target.hpp"

#include "web/url.hpp"

namespace web {

base::Result<RequestTarget, std::string> splitTarget(std::string_view target) {
  std::size_t question = target.find('?');
  std::string_view rawPath = target.substr(0, question);
  std::string_view rawQuery = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
  // A rooted path that merely contains "://" is kept whole.
  if (std::size_t scheme = rawPath.find("://"); scheme != std::string_view::npos && rawPath.front() != '/') {
    std::size_t slash = rawPath.find('/', scheme + 3);
    rawPath = slash == std::string_view::npos ? std::string_view{"/"} : rawPath.substr(slash);
  }
  base::Result<std::string, std::string> path = percentDecode(rawPath, false);
  if (!path) return base::fail(path.error());
  return RequestTarget{std::move(path).value(), std::string(rawQuery)};
}

}  // namespace web
