#pragma once
// Whether a request's header frames its body in one clear way. A request that a
// proxy in front could read differently (a body it sees as the next request) is
// refused before anything of it is served.
#include <string>
#include <string_view>

namespace web {

// The answers to a request refused for its framing.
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

// 0 when the body can be read as framed; else the status to answer before
// closing the connection:
//  - 400 for an HTTP/1.1 request without exactly one Host field;
//  - 400 for a Transfer-Encoding that does not end in "chunked", names "chunked"
//    twice, comes with a Content-Length, or comes in an HTTP/1.0 request;
//  - 501 for a coding before "chunked" that the server does not implement
//    (every coding but "chunked" itself).
int framingRejection(const FramingFacts& facts);

}  // namespace web
