#pragma once
// The failure that abandons a request: a page that cannot be rendered, a mail that
// cannot be sent. The connection catches it (and any other exception escaping a
// handler), logs "http: panic serving ..." and closes without sending an answer.
#include <stdexcept>

namespace web {

class AbandonRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace web
