#pragma once
// Reading the settings file into Config.
#include <string>
#include <string_view>
#include <vector>

#include "app/config.hpp"
#include "base/result.hpp"

namespace app {

// Parses YAML settings text. Keys match exactly; a missing or null key leaves its
// field empty; unknown keys are ignored; text fields take any scalar as written;
// integer and boolean fields take only YAML integers and booleans. Empty text (or
// only comments) gives an all-empty Config. Returns the Config, or the reason the
// text is not valid settings (a non-mapping top level, a wrong kind, bad YAML).
base::Result<Config, std::string> parseConfig(std::string_view yamlText);

// The keys parseConfig reads, in the order of Config's fields.
const std::vector<std::string_view>& configKeys();

// Start-up: reads and parses the settings file at `path`.
// Throws base::StartupError with "Can't open config file at ..." or
// "Can't parse config file at ...".
Config loadConfig(const std::string& path);

}  // namespace app
