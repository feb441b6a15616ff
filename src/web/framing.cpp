/*
 * Decides from the gathered header facts whether a request body has one clear length.
 * framingRejection checks the version, the Host count and conflicts with Content-Length first, and
 * only then is the list of transfer codings examined.
 */
#include "web/internal/framing.hpp"

#include <boost/beast/core/string.hpp>

#include <vector>

namespace web {
namespace {

std::string_view trimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The list's elements, blanks around them dropped; empty elements are skipped,
// as list fields allow.
std::vector<std::string_view> listElements(std::string_view list) {
  std::vector<std::string_view> elements;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view element = trimBlanks(list.substr(0, comma));
    if (!element.empty()) elements.push_back(element);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return elements;
}

// "chunked" gives 0, "gzip, chunked" gives 501, and "gzip" or "chunked, chunked" gives 400. The
// repeat check runs over all earlier codings before 501 is considered, so 400 wins when both
// apply.
int transferCodingRejection(std::string_view list) {
  std::vector<std::string_view> codings = listElements(list);
  // Without "chunked" last, the end of the body is unknown.
  if (codings.empty() || !boost::beast::iequals(codings.back(), "chunked")) return kBadFramingStatus;
  for (std::size_t i = 0; i + 1 < codings.size(); ++i) {
    // Parameters are cut off here, so "chunked;a=1, chunked" still counts as a repeat; the last
    // coding is compared whole and may carry none.
    std::string_view name = trimBlanks(codings[i].substr(0, codings[i].find(';')));
    if (boost::beast::iequals(name, "chunked")) return kBadFramingStatus;
  }
  return codings.size() > 1 ? kUnimplementedCodingStatus : 0;
}

}  // namespace

int framingRejection(const FramingFacts& facts) {
  if (facts.version == 11 && facts.hostFields != 1) return kBadFramingStatus;
  if (facts.transferEncodingFields == 0) return 0;
  if (facts.version != 11 || facts.hasContentLength) return kBadFramingStatus;
  return transferCodingRejection(facts.transferEncoding);
}

}  // namespace web
