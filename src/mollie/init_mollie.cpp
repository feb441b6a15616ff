#include "mollie/init_mollie.hpp"

#include <cstdlib>
#include <string>

#include "base/output.hpp"

namespace mollie {

std::unique_ptr<Client> initMollie(std::string_view token, bool testing, ClientOptions options) {
  const std::string configured(token);
  // Only for whatever else in the process looks there; the client is given the token itself.
  (void)setenv(kTokenVariable, configured.c_str(), 1);
  return std::make_unique<Client>(configured, testing, std::move(options));
}

}  // namespace mollie
