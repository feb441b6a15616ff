#pragma once
// HTTPS requests over libcurl for the payments client. Connections are kept in
// a pool of reusable handles; DNS answers and TLS sessions are shared between
// them. Proxies come from the usual environment variables (https_proxy,
// all_proxy, no_proxy), read on every request.
// Safe for concurrent use: each call borrows a handle of its own.
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"

namespace mollie {

struct HttpCall {
  bool post = false;  // POST with `body`, else GET without a body
  std::string url;    // absolute https address
  // "Name: value" lines, sent as they stand; they must outlive the call.
  std::span<const std::string> headers;
  std::string body;
};

struct HttpAnswer {
  long statusCode = 0;
  std::string statusLine;  // code and reason phrase as received, e.g. "201 Created"
  std::string body;
};

struct TransportLimits {
  std::chrono::milliseconds connectTimeout;  // TCP, proxy tunnel and TLS handshake together
  std::chrono::milliseconds callTimeout;     // the whole call, connect included
  std::size_t maxBodyBytes;                  // a longer answer is a failure
};

class CurlTransport {
 public:
  // `caFile` empty: the system's trust store. Throws base::StartupError when
  // libcurl cannot be set up.
  CurlTransport(std::string caFile, TransportLimits limits);
  ~CurlTransport();
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  // One request, whole answer in memory, or the text of why no complete answer
  // arrived. Never throws for network failures.
  base::Result<HttpAnswer, std::string> perform(const HttpCall& call) const;

 private:
  struct Pool;
  // Sets every option of a borrowed handle but the receiving ones.
  void setOptions(CURL* handle, const HttpCall& call, curl_slist* headers) const;
  std::string caFile_;
  TransportLimits limits_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace mollie
