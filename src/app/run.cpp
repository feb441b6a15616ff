#include "app/run.hpp"

#include "app/config_file.hpp"
#include "base/output.hpp"
#include "base/path.hpp"

namespace app {

int run(int argc, char** argv) {
  try {
    std::string rootDir = argc > 1 ? argv[1] : "/var/www/mirelnew";
    base::logf("Running from with app root dir: {}\n", rootDir);
    loadConfig(base::joinPath(rootDir, "data/config/config.yaml"));
  } catch (const base::StartupError& e) {
    base::writePanic(e.what());
    return 2;
  }
  return 0;
}

}  // namespace app
