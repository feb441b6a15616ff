/*
 * Loads the settings under the given root and builds the mail options from them, turning a thrown
 * std::exception into a failed Result that carries its text.
 */
#include "app/buyer_mail.hpp"

#include <exception>

#include "app/config_file.hpp"
#include "app/internal/library_options.hpp"
#include "base/path.hpp"

namespace app {

base::Result<preorder::ConfirmationMailOptions, std::string> buyerMailOptions(const std::string& rootDir) {
  try {
    const Config config = loadConfig(base::joinPath(rootDir, "data/config/config.yaml"));
    return confirmationMailOptions(config, MailOptions{});
  } catch (const std::exception& e) {
    return base::fail(std::string(e.what()));
  }
}

}  // namespace app
