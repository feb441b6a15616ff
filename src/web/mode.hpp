#pragma once
// The router's mode, chosen once at process start from MIREL_MODE.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace web {

// Debug prints the debug lines on standard output; Test behaves as Release.
enum class Mode { Debug, Release, Test };

inline constexpr std::string_view kModeVariable = "MIREL_MODE";

// "" and "debug" give Debug, "release" Release, "test" Test; anything else nullopt.
std::optional<Mode> parseMode(std::string_view value);

// The message for an unknown value: names it and the three accepted values.
std::string unknownModeMessage(std::string_view value);

// Reads MIREL_MODE (unset counts as empty): the mode, or unknownModeMessage(value)
// as the failure; start-up prints it and exits with 2.
base::Result<Mode, std::string> modeFromEnvironment();

}  // namespace web
