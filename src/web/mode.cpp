/*
 * Turns the environment's mode text into a Mode: the parser accepts only exact, lower-case names
 * or empty text, and a text it rejects becomes the failure message.
 */
#include "web/mode.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace web {

std::optional<Mode> parseMode(std::string_view value) {
  if (value.empty() || value == "debug") return Mode::Debug;
  if (value == "release") return Mode::Release;
  if (value == "test") return Mode::Test;
  return std::nullopt;
}

std::string unknownModeMessage(std::string_view value) {
  return fmt::format("{} mode unknown: \"{}\" (available modes: \"debug\", \"release\", \"test\")",
                     kModeVariable, value);
}

base::Result<Mode, std::string> modeFromEnvironment() {
  // getenv needs a terminated string, which a string_view does not promise, so the name is copied
  // first.
  const char* raw = std::getenv(std::string(kModeVariable).c_str());
  std::string_view value = raw == nullptr ? std::string_view{} : std::string_view{raw};
  std::optional<Mode> mode = parseMode(value);
  if (!mode) return base::fail(unknownModeMessage(value));
  return *mode;
}

}  // namespace web
