#pragma once
// The failures that end a request early. AbandonRequest (a mail that cannot be
// sent, a request without what it needs): the connection catches it (and any
// other exception escaping a handler), logs "http: panic serving ..." and closes
// without sending an answer. PageFailed (a page template that fails): logged the
// same way, but since pages are rendered whole before anything is sent, the
// request still gets the site's failure page with status 500.
#include <stdexcept>

namespace web {

class AbandonRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PageFailed : public AbandonRequest {
 public:
  using AbandonRequest::AbandonRequest;
};

}  // namespace web
