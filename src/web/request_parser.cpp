#include "web/request_parser.hpp"

// g++ 12 sees Beast's optional content length as possibly uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <string_view>
#include <vector>

#include "web/request_target.hpp"
#include "web/router.hpp"

namespace web {

namespace http = boost::beast::http;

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

int transferCodingRejection(std::string_view list) {
  std::vector<std::string_view> codings = listElements(list);
  // Without "chunked" last, the end of the body is unknown.
  if (codings.empty() || !boost::beast::iequals(codings.back(), "chunked")) return kBadFramingStatus;
  for (std::size_t i = 0; i + 1 < codings.size(); ++i) {
    std::string_view name = trimBlanks(codings[i].substr(0, codings[i].find(';')));
    if (boost::beast::iequals(name, "chunked")) return kBadFramingStatus;
  }
  return codings.size() > 1 ? kUnimplementedCodingStatus : 0;
}

// 0 when the body can be read as framed; else the status to answer before
// closing the connection:
//  - 400 for an HTTP/1.1 request without exactly one Host field;
//  - 400 for a Transfer-Encoding that does not end in "chunked", names "chunked"
//    twice, comes with a Content-Length, or comes in an HTTP/1.0 request;
//  - 501 for a coding before "chunked" that the server does not implement
//    (every coding but "chunked" itself).
int framingRejection(const FramingFacts& facts) {
  if (facts.version == 11 && facts.hostFields != 1) return kBadFramingStatus;
  if (facts.transferEncodingFields == 0) return 0;
  if (facts.version != 11 || facts.hasContentLength) return kBadFramingStatus;
  return transferCodingRejection(facts.transferEncoding);
}

}  // namespace

void RequestParser::on_request_impl(http::verb method, string_view methodText, string_view requestTarget,
                                    int httpVersion, error_code&) {
  verb = method;
  request.method.assign(methodText.data(), methodText.size());
  target.assign(requestTarget.data(), requestTarget.size());
  version = static_cast<unsigned>(httpVersion);
  framing.version = version;
}

void RequestParser::on_response_impl(int, string_view, int, error_code& ec) { ec = http::error::bad_method; }

void RequestParser::on_field_impl(http::field name, string_view nameText, string_view value, error_code&) {
  // Fields after a chunked body (trailers) are dropped: no handler reads them,
  // and merged into the header they would slip past its checks.
  if (headerDone_) return;
  switch (name) {
    case http::field::expect:
      if (boost::beast::iequals(value, "100-continue")) expectsContinue = true;
      break;
    case http::field::host:
      ++framing.hostFields;
      break;
    case http::field::content_length:
      framing.hasContentLength = true;
      break;
    case http::field::transfer_encoding:
      if (framing.transferEncodingFields++ > 0) framing.transferEncoding += ',';
      framing.transferEncoding.append(value.data(), value.size());
      break;
    default:
      break;
  }
  request.headers.emplace_back(std::string(nameText), std::string(value));
}

void RequestParser::on_header_impl(error_code& ec) {
  headerDone_ = true;
  framingStatus = framingRejection(framing);
  // Whatever the check lets through must be what the parser reads as chunked.
  if (framingStatus == 0 && framing.transferEncodingFields > 0 && !chunked()) framingStatus = kBadFramingStatus;
  if (framingStatus != 0) {
    ec = http::error::bad_transfer_encoding;
    return;
  }
  if (router != nullptr) applyRouteBodyLimit(ec);
}

void RequestParser::applyRouteBodyLimit(error_code& ec) {
  const base::Result<RequestTarget, std::string> split = splitTarget(target);
  const std::size_t limit = split ? router->bodyLimit(request.method, split.value().path) : 0;
  dropBody = limit == 0;
  if (dropBody) return;
  // The parser has compared a declared length with the limit it had before the
  // route was known; a chunked body is counted against the new one as it comes.
  if (content_length() && *content_length() > limit) {
    ec = http::error::body_limit;
    return;
  }
  body_limit(limit);
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) {
  // The length is already checked against the body limit.
  if (length && !dropBody) request.body.reserve(static_cast<std::size_t>(*length));
}

std::size_t RequestParser::on_body_impl(string_view body, error_code&) {
  if (!dropBody) request.body.append(body.data(), body.size());
  return body.size();
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
  if (!dropBody) request.body.append(body.data(), body.size());
  return body.size();
}

}  // namespace web
