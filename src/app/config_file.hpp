#pragma once
// Reading the settings file into base::Config.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/config.hpp"

namespace app {

// Parses YAML settings text. Keys match exactly; a missing or null key leaves its
// field empty; unknown keys are ignored; text fields take any scalar as written;
// integer and boolean fields take only YAML integers and booleans. Empty text (or
// only comments) gives an all-empty Config. Returns the Config, or the reason the
// text is not valid settings (a non-mapping top level, a wrong kind, bad YAML).
std::variant<base::Config, std::string> parseConfig(std::string_view yamlText);

// The keys parseConfig reads, in the order of base::Config's fields.
const std::vector<std::string_view>& configKeys();

// Steps 6 and 7 of start-up: reads and parses the settings file at `path`.
// Throws base::StartupError with "Can't open config file at ..." or
// "Can't parse config file at ...".
base::Config loadConfig(const std::string& path);

}  // namespace app
