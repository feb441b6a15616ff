/*
 * Builds the responses that the handlers return, in the HTTP version of the request.
 * Content-Length is not set here.
 */
#include "standins/internal/http_plumbing.hpp"

#include <boost/beast/http/field.hpp>

namespace standins {

Response answer(const Request& request, http::status status, std::string_view contentType, std::string body) {
  Response response(status, request.version());
  response.set(http::field::content_type, contentType);
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(body);
  return response;
}

Response seeOther(const Request& request, const std::string& location) {
  // After a 303 the browser fetches the location with GET even if it had posted, so reloading the
  // page does not post again.
  Response response(http::status::see_other, request.version());
  response.set(http::field::location, location);
  return response;
}

}  // namespace standins
