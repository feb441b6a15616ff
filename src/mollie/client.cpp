/*
 * Turns the shop's two payment calls into HTTPS requests and the answers into payment results. The
 * constructor checks base address and token, so bad settings throw before any request exists;
 * address and headers then stay fixed and serve each call. Both public methods go through
 * `Impl::call`, which adds the path to the address, runs the transport and has the answer decoded.
 * A transport failure is passed on with its text unchanged.
 */
#include "mollie/client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <vector>

#include "base/output.hpp"
#include "mollie/internal/curl_transport.hpp"
#include "mollie/internal/payment_http.hpp"
#include "mollie/payment_json.hpp"

namespace mollie {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A part that is missing or unreadable gives an empty string, so it fails the comparisons below.
std::string urlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return {};
  std::string copy(text);
  // libcurl allocated the text, so its own function must free it.
  curl_free(text);
  return copy;
}

bool hasUrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  const bool present = curl_url_get(url, part, &text, 0) == CURLUE_OK;
  // `text` is still null when the part is absent, and `curl_free` accepts null.
  curl_free(text);
  return present;
}

// Request paths are appended to the base address, which is the same as
// resolving them against it exactly when its path ends in "/" and nothing follows.
std::string checkedBaseUrl(const std::string& baseUrl) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  // libcurl reports the path "/" even for an address of scheme and host alone. The last test on
  // the raw text catches that case, where appending a path would run into the host name.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, baseUrl.c_str(), 0) != CURLUE_OK ||
      urlPart(url.get(), CURLUPART_SCHEME) != "https" ||
      !urlPart(url.get(), CURLUPART_PATH).ends_with('/') ||
      hasUrlPart(url.get(), CURLUPART_QUERY) || hasUrlPart(url.get(), CURLUPART_FRAGMENT) ||
      !baseUrl.ends_with('/')) {
    throw base::StartupError(fmt::format(
        "payments API address \"{}\" is not an https address whose path ends in \"/\"", baseUrl));
  }
  return baseUrl;
}

// Bytes that would end the Authorization header early and let the rest pass as headers of its own.
constexpr std::string_view kHeaderBreakers{"\r\n\0", 3};

std::vector<std::string> requestHeaders(const std::string& token) {
  if (token.find_first_of(kHeaderBreakers) != std::string::npos) {
    throw base::StartupError("payments API token contains a line break or NUL");
  }
  return {
      "Authorization: Bearer " + token, "Content-Type: application/json",
      "Accept: application/json",
      "Expect:",  // no 100-continue round trip before a small body
  };
}

}  // namespace

struct Client::Impl {
  std::string baseUrl;
  std::vector<std::string> headers;
  CurlTransport transport;

  // `body` matters only when `post` is true; `getPayment` passes an empty one.
  PaymentResult call(bool post, std::string_view path, std::string body) const {
    HttpCall request{.post = post,
                     .url = baseUrl + std::string(path),
                     .headers = headers,
                     .body = std::move(body)};
    base::Result<HttpAnswer, std::string> answer = transport.perform(request);
    if (!answer) return base::fail(answer.error());
    return readPaymentAnswer(answer.value().statusCode, answer.value().statusLine,
                             answer.value().body);
  }
};

// The braces evaluate from left to right: address and token are checked before the transport is
// built.
Client::Client(std::string token, bool testing, ClientOptions options)
    : testing_(testing),
      impl_(new Impl{
          checkedBaseUrl(options.baseUrl), requestHeaders(token),
          CurlTransport(options.caFile, TransportLimits{options.connectTimeout, options.callTimeout,
                                                        kMaxAnswerBytes})}) {}

// Defined here because `unique_ptr` needs the complete `Impl` to delete it.
Client::~Client() = default;

PaymentResult Client::createPayment(const PaymentRequest& request) const {
  return impl_->call(true, kCreatePaymentPath, createPaymentBody(request));
}

PaymentResult Client::getPayment(std::string_view id) const {
  return impl_->call(false, paymentPath(id), {});
}

}  // namespace mollie
