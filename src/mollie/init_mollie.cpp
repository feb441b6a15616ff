#include "mollie/init_mollie.hpp"

#include <cstdlib>
#include <exception>
#include <string>

#include "base/output.hpp"

namespace mollie {

std::unique_ptr<Client> initMollie(std::string_view token, bool testing, ClientOptions options) {
  (void)setenv(kTokenVariable, std::string(token).c_str(), 1);
  const char* configured = std::getenv(kTokenVariable);
  try {
    return std::make_unique<Client>(configured != nullptr ? configured : "", testing,
                                    std::move(options));
  } catch (const std::exception& e) {
    throw base::StartupError(e.what());
  }
}

}  // namespace mollie
