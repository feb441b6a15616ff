#pragma once
// Internal to the server: an HTTP/1.x request parser that fills a web::Request
// directly. Only the server's own sources include this header.
//
// Fields go straight into the request, without the field container of the
// library's own parser, which limits a single field to 64 KiB by throwing; here
// only the 1 MiB header limit set by the caller applies.
#include <boost/beast/http/basic_parser.hpp>

#include <string>
#include <string_view>

#include "web/context.hpp"

namespace web {

class Router;

// Whether a request's header frames its body in one clear way. A request that a
// proxy in front could read differently (a body it sees as the next request) is
// refused before anything of it is served, with one of these statuses.
inline constexpr int kBadFramingStatus = 400;
inline constexpr int kUnimplementedCodingStatus = 501;

// What the request header says about framing, gathered while it is parsed.
struct FramingFacts {
  unsigned version = 11;          // 10 for HTTP/1.0, 11 for HTTP/1.1
  int hostFields = 0;             // how many Host fields
  int transferEncodingFields = 0;
  std::string transferEncoding;   // the Transfer-Encoding values joined by ","
  bool hasContentLength = false;
};

class RequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;

  // The request so far: method, headers and body; path and query are not split yet.
  Request request;
  std::string target;  // as sent
  unsigned version = 11;
  boost::beast::http::verb verb = boost::beast::http::verb::unknown;
  bool expectsContinue = false;
  FramingFacts framing;
  // Set when the header frames the body badly: the status to answer (400, 501).
  int framingStatus = 0;
  // When set, the route the header names gives the body limit once the header
  // is in (a longer body fails with body_limit before any of it is read), and a
  // route that reads no body has it dropped as it arrives.
  const Router* router = nullptr;
  // When set before the body is read, its bytes are read and dropped.
  bool dropBody = false;

 private:
  void on_request_impl(boost::beast::http::verb method, string_view methodText, string_view requestTarget,
                       int httpVersion, error_code&) override;
  void on_response_impl(int, string_view, int, error_code& ec) override;
  void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value,
                     error_code&) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override;
  std::size_t on_body_impl(string_view body, error_code&) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override;
  void on_finish_impl(error_code&) override {}

  void applyRouteBodyLimit(error_code& ec);

  bool headerDone_ = false;
};

}  // namespace web
