#pragma once
// The settings read for what they mean to the shop, beyond whether they parse:
// the values that would make a payment, its follow-up or a confirmation mail fail.
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "tools/internal/finding.hpp"

namespace tools {

// Findings for the settings file at `path` with content `text`, which parsed as
// `config`: unknown keys (with the known key nearest in spelling), a key with no
// blank after its colon, and values the payments provider or the mail client
// would refuse.
void checkSettingsMeaning(const std::string& path, std::string_view text, const app::Config& config,
                          Report& report);

// The known key nearest to `key` in spelling, or "" when none is near enough
// to be a slip of the keyboard.
std::string_view nearestSettingsKey(std::string_view key);

}  // namespace tools
